#include "cli/help_text.hpp"

#include "qrb/encode.hpp"

namespace qrbtool {

namespace {

constexpr std::string_view kExitStatuses =
    "Exit status:\n"
    "  0  done         everything asked for was done\n"
    "  1  damaged      a file is truncated or holds invalid data\n"
    "  2  usage        the command line is wrong (an output over an input included)\n"
    "  3  not QRB      an input is not a QRB file (encode: not PNG, TIFF or PBM)\n"
    "  4  cannot read  an input is missing or cannot be read\n"
    "  5  cannot write an output cannot be written (permission, missing folder, disk full)\n"
    "  6  refused      the image cannot be converted as asked (not bilevel, empty, too large,\n"
    "                  more pixels than --max-pixels)\n"
    "  7  internal     out of memory, or a fault of qrbtool\n"
    "With many files, the status is that of the first file, in command-line order, that failed.\n";

constexpr std::string_view kOverview =
    "usage: qrbtool COMMAND [options] FILE...\n"
    "\n"
    "Commands:\n"
    "  info FILE...                        describe QRB files\n"
    "  convert IN... (-o OUT | --outdir DIR)\n"
    "                                      convert QRB files to PNG, TIFF, PBM or PDF\n"
    "  encode IN OUT.qrb                   encode a PNG, TIFF or PBM image as QRB\n"
    "  bench FILE...                       time decoding QRB files in memory\n"
    "  help [COMMAND]                      show this text or a command's\n"
    "\n"
    "'-' as a file reads standard input or writes standard output. An option that takes a\n"
    "value may be given once.\n"
    "qrbtool COMMAND --help shows a command's options; qrbtool --version the version.\n"
    "\n";

constexpr std::string_view kInfo =
    "usage: qrbtool info [--json] FILE...\n"
    "\n"
    "Says for each FILE ('-': standard input) whether it is a QRB file and, if it is, its\n"
    "width and height, orientation code (1 or 4), polarity (which pixel value is black),\n"
    "ModeWord and whether row pairs carry synthesis flags, run-chunk width (narrow: runs up\n"
    "to 4,095 in a chunk; wide: up to 32,767), coded size and bits per pixel.\n"
    "\n"
    "Options:\n"
    "  --json      one JSON object per file, one a line, with the file's SHA-256 (a QRB file\n"
    "              has no checksum of its own). Always valid UTF-8: a byte of a name that\n"
    "              is not UTF-8 becomes U+FFFD, and \"fileHex\" gives the name's exact bytes.\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 when every file is a QRB file, 3 when one is not, 4 when one cannot\n"
    "be read (the first such file decides).\n";

constexpr std::string_view kConvert =
    "usage: qrbtool convert IN... (-o OUT | --outdir DIR) [options]\n"
    "\n"
    "Converts QRB files to PNG, TIFF, PBM or PDF. '-' as IN reads standard input, '-o -'\n"
    "writes standard output. Several inputs with one -o OUT.pdf or OUT.tif make one document,\n"
    "a page per input in command-line order. A folder as IN is walked, with the folders below\n"
    "it, for QRB files (told by their first bytes, whatever their names; other files are\n"
    "skipped and counted), and its tree is mirrored under DIR.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT    the output file: for a single input, or a PDF or TIFF of them all\n"
    "  --outdir DIR        each input goes to DIR under its own base name (a file found in\n"
    "                      a folder: its path below that folder) with the format's\n"
    "                      extension (.png, .tif, .pbm, .pdf); DIR is made when missing\n"
    "  -f, --format FMT    png, tiff, pbm or pdf. Without it: from OUT's extension; png with\n"
    "                      --outdir; pbm with '-o -'. With an OUT whose extension names\n"
    "                      another format it is refused: the name wins or nothing is done\n"
    "  -j, --jobs N        convert N files at a time (default: the number of cores); a\n"
    "                      document's pages are made one after the other\n"
    "  --keep-partial      for a damaged file, write the rows that were recovered all the\n"
    "                      same; rows never recovered are white. It still counts as failed.\n"
    "  --coded-order       write the rows in the order the file codes them, not upright;\n"
    "                      TIFF then carries the file's orientation code\n"
    "  --dpi N             the resolution, in dots per inch, recorded in PNG and TIFF and\n"
    "                      giving a PDF page its size (default for PDF: 300). QRB files carry\n"
    "                      no resolution of their own.\n"
    "  --title TEXT        a PDF's title\n"
    "  --skip-existing     leave an output that exists and is whole (its format's complete\n"
    "                      structure, the input's size) as it is, counted as skipped; so a\n"
    "                      run that was stopped resumes\n"
    "  --max-pixels N      refuse a file whose header claims more than N pixels, before\n"
    "                      decoding (default 1073741824, 1 Gpx; 0: no limit)\n"
    "  --memory-budget B   start a file only when the memory its header claims (twice its\n"
    "                      bitmap) fits in B beside the files being converted, so that -j\n"
    "                      never multiplies a large claim; B in bytes or with K, M or G\n"
    "                      (default: half the physical memory)\n"
    "  -h, --help          this text\n"
    "\n"
    "Formats:\n"
    "  png   1-bit greyscale, black and white as the file's polarity says\n"
    "  tiff  a bilevel page per input (PageNumber set when there are several), CCITT\n"
    "        Group 4; the pixel values as coded, PhotometricInterpretation saying which\n"
    "        is black (MinIsWhite when 1 is black), Orientation 1\n"
    "  pbm   binary P4, 1 = black\n"
    "  pdf   a page per input, each one CCITT Group 4 image (/CCITTFaxDecode, /K -1)\n"
    "        filling a page of width/dpi by height/dpi inches; Producer and CreationDate\n"
    "        in the document information\n"
    "Every page is written upright unless --coded-order is given. Orientation codes are\n"
    "TIFF's: with 1 the first coded row is the top of the page, with 4 the bottom (the rows\n"
    "are stored bottom-up).\n"
    "\n"
    "A damaged file is never a success: its message gives how many rows were recovered, and\n"
    "nothing is written for it unless --keep-partial is given. A document is written only when\n"
    "every page is sound; with --keep-partial a damaged page keeps its recovered rows and an\n"
    "input that is no QRB page is left out, and the last line names them. An output gets its\n"
    "name only once it is complete, so neither a failure nor an interruption leaves a partial\n"
    "output behind; replacing one passes through a hidden .NAME.qrbtool-PID-N.part beside it.\n"
    "SIGTERM, SIGINT and SIGHUP wait for its rename; a SIGKILL at that moment leaves it, and\n"
    "the next run writing into that folder removes it. An output that is the same file as an\n"
    "input, or two inputs for one output, are refused before anything is written. With many\n"
    "files a bar on standard error shows progress when it is a terminal, and one bad file\n"
    "does not stop the others; the last line says how many failed or were skipped.\n"
    "\n";

constexpr std::string_view kEncode =
    "usage: qrbtool encode IN OUT.qrb [options]\n"
    "\n"
    "Encodes a PNG, TIFF or PBM image (told by its first bytes; '-': standard input) as a\n"
    "QRB file ('-': standard output). Only the first page of a TIFF is read, upright by its\n"
    "Orientation tag (1 or 4; none means 1; mirrored and turned pages are refused).\n"
    "\n"
    "Options:\n"
    "  --mode-word N       the ModeWord, 0 to 65535 (default $MODEWORD; 2 with --lossy):\n"
    "                      0: no synthesis flags and no line-end carry of VL modes;\n"
    "                      1: VL modes at the line end are carried; any other value also\n"
    "                      puts a synthesis flag at the start of each row pair\n"
    "  --polarity P        which pixel value is black in the file: black-is-1 (default) or\n"
    "                      black-is-0 (1 and 0 for short)\n"
    "  --orientation N     the orientation code, 1 (rows stored top-down, the default) or 4\n"
    "                      (bottom-up); the page is the same either way\n"
    "  --wide-runs         wide run chunks (runs up to 32,767) even where narrow ones do\n"
    "  --lossy             send every row pair as its second row only, the decoder\n"
    "                      synthesising the first; needs synthesis flags (a ModeWord other\n"
    "                      than 0 and 1). Says how many pixels come out different.\n"
    "  --threshold N       make a grey or colour image bilevel: levels below N (0 to 256,\n"
    "                      0 black, 255 white) become black. Without it such an image is\n"
    "                      refused.\n"
    "  -h, --help          this text\n"
    "\n"
    "A lossless result is decoded again and compared with the input before it is written.\n"
    "\n";

constexpr std::string_view kBench =
    "usage: qrbtool bench [--repeat N] [--max-pixels N] FILE...\n"
    "\n"
    "Reads each FILE into memory and decodes it again and again, about a second's worth or\n"
    "exactly N times, with no file access while timing. Prints for each file the best and\n"
    "the median time in milliseconds and the megapixels per second at the best time, then\n"
    "  total: F files, P Mpx, best B ms, median M ms\n"
    "where B and M are the sums over the files of each file's best and median time. A file\n"
    "that does not decode completely is reported and left out of the total.\n"
    "\n"
    "Options:\n"
    "  --repeat N      decode each file exactly N times (1 to 1,000,000)\n"
    "  --max-pixels N  refuse a file whose header claims more than N pixels (default\n"
    "                  1073741824, 1 Gpx; 0: no limit)\n"
    "  -h, --help      this text\n"
    "\n";

} // namespace

std::string helpText(Command command)
{
    // The exit statuses follow every text but that of info, which gives its own.
    switch (command) {
    case Command::Overview:
        return std::string(kOverview) + std::string(kExitStatuses);
    case Command::Info:
        return std::string(kInfo);
    case Command::Convert:
        return std::string(kConvert) + std::string(kExitStatuses);
    case Command::Encode: {
        // The default ModeWord is the library's.
        const std::string_view marker = "$MODEWORD";
        const auto at = kEncode.find(marker);
        std::string text(kEncode.substr(0, at));
        text += std::to_string(qrb::EncodeOptions{}.modeWord);
        text += kEncode.substr(at + marker.size());
        text += kExitStatuses;
        return text;
    }
    case Command::Bench:
        return std::string(kBench) + std::string(kExitStatuses);
    }
    return std::string(kOverview);
}

} // namespace qrbtool
