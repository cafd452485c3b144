#include "cli/help_text.hpp"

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
    "  8  suspect      convert --strict, verify: a page decoded whole but left coded data\n"
    "                  unread after its last row (damage that still decodes)\n"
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
    "  verify PATH...                      decode QRB files in full and report what is wrong\n"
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
    "$OPTIONS"
    "\n"
    "Exit status: 0 when every file is a QRB file, 1 when one is a page cut in its header\n"
    "(damaged), 3 when one is not QRB, 4 when one cannot be read (the first such file\n"
    "decides).\n";

constexpr std::string_view kConvert =
    "usage: qrbtool convert IN... (-o OUT | --outdir DIR) [options]\n"
    "\n"
    "Converts QRB files to PNG, TIFF, PBM or PDF. '-' as IN reads standard input, '-o -'\n"
    "writes standard output. Several inputs with one -o OUT.pdf or OUT.tif make one document,\n"
    "a page per input in command-line order. A folder as IN is walked, with the folders below\n"
    "it, for QRB files (told by their first bytes, whatever their names; other files are\n"
    "skipped and counted), and its tree is mirrored under DIR.\n"
    "\n"
    "$OPTIONS"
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
    "files a bar on standard error shows progress when it is a terminal, one bad file does\n"
    "not stop the others, messages come in the inputs' order, and the last line says how\n"
    "many failed or were skipped. With --outdir the run keeps its record in\n"
    "DIR/manifest.jsonl (what --skip-existing resumes by) and holds DIR while it lasts.\n"
    "\n";

constexpr std::string_view kEncode =
    "usage: qrbtool encode IN OUT.qrb [options]\n"
    "\n"
    "Encodes a PNG, TIFF or PBM image (told by its first bytes; '-': standard input) as a\n"
    "QRB file ('-': standard output). Only the first page of a TIFF is read, upright by its\n"
    "Orientation tag (1 or 4; none means 1; mirrored and turned pages are refused).\n"
    "\n"
    "$OPTIONS"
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
    "$OPTIONS"
    "\n";

constexpr std::string_view kVerify =
    "usage: qrbtool verify [--json] PATH...\n"
    "       qrbtool verify --bag DIR...\n"
    "\n"
    "Decodes every file in full, nothing written; a folder is walked as convert walks it.\n"
    "Prints a line for each file that is not ok (damaged, suspect, not QRB, cannot be read,\n"
    "empty) and a summary; files in the folders that are not QRB are named too, but leave\n"
    "the status alone, as convert skips them. With --json: an object for every file. With\n"
    "--bag each DIR is a bag convert --bag made, checked as it stands.\n"
    "\n"
    "$OPTIONS"
    "\n"
    "Exit status: that of the worst finding, from ok (0) through suspect (8), empty (6),\n"
    "not QRB (3) and damaged (1) to cannot be read (4).\n";

} // namespace

std::string helpText(Command command)
{
    const auto withOptions = [command](std::string_view text) {
        const std::string_view marker = "$OPTIONS";
        const auto at = text.find(marker);
        return std::string(text.substr(0, at)) + optionsHelpText(command) + std::string(text.substr(at + marker.size()));
    };
    // The exit statuses follow every text but that of info, which gives its own.
    switch (command) {
    case Command::Overview:
        return std::string(kOverview) + std::string(kExitStatuses);
    case Command::Info:
        return withOptions(kInfo);
    case Command::Convert:
        return withOptions(kConvert) + std::string(kExitStatuses);
    case Command::Encode:
        return withOptions(kEncode) + std::string(kExitStatuses);
    case Command::Bench:
        return withOptions(kBench) + std::string(kExitStatuses);
    case Command::Verify:
        return withOptions(kVerify);
    }
    return std::string(kOverview);
}

} // namespace qrbtool
