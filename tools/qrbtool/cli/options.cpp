#include "cli/options.hpp"

#include "qrb/encode.hpp"

#include <algorithm>
#include <iterator>

namespace qrbtool {

namespace {

constexpr OptionRow kOptions[] = {
    {"json", 0, "", of(Command::Info) | of(Command::Verify),
     "one JSON object per file, one a line, with the file's SHA-256 (a QRB file\n"
     "has no checksum of its own). Always valid UTF-8: a byte of a name that\n"
     "is not UTF-8 becomes U+FFFD, and \"fileHex\" gives the name's exact bytes.",
     ""},
    {"output", 'o', "OUT", of(Command::Convert),
     "the output file: for a single input, or a PDF or TIFF of them all",
     "the output, for a single input, or the document of them all when `OUT` is PDF or TIFF; "
     "`-o -` writes standard output. A folder is refused (`--outdir` writes into one)"},
    {"outdir", 0, "DIR", of(Command::Convert),
     "each input goes to DIR under its own base name (a file found in\n"
     "a folder: its path below that folder) with the format's\n"
     "extension (.png, .tif, .pbm, .pdf); DIR is made when missing",
     "every input goes to `DIR` under its own base name, a file found in an input folder under "
     "its path below that folder, with the format's extension (`.png`, `.tif`, `.pbm`, "
     "`.pdf`); `DIR` and the folders below it are made when missing. A file is refused (`OUT: "
     "cannot write: is a file; --outdir needs a folder`, status 5); a folder below it that "
     "cannot be made fails the files that go there only. The run keeps its record in "
     "`DIR/manifest.jsonl` (a JSON line per file: its source, identity, options and output, "
     "what `--skip-existing` resumes by) and holds `DIR` through `DIR/.qrb-archive.lock`: a "
     "second run into it is refused while the first lasts"},
    {"format", 'f', "FMT", of(Command::Convert),
     "png, tiff, pbm or pdf. Without it: from OUT's extension; png with\n"
     "--outdir; pbm with '-o -'. With an OUT whose extension names\n"
     "another format it is refused: the name wins or nothing is done",
     "`png`, `tiff` (or `tif`), `pbm` or `pdf`. Without it the format comes from `OUT`'s "
     "extension; it is PNG with `--outdir` and PBM with `-o -`. When `OUT`'s extension names "
     "another format, `--format` is refused (status 2): the name wins, so `-o w.png -f tiff` "
     "never writes TIFF data into `w.png`; `--format` decides only for a name without a known "
     "extension"},
    {"jobs", 'j', "N", of(Command::Convert),
     "convert N files at a time, or a document's pages N at a time\n"
     "(default: the number of cores)",
     "convert N files at a time (1 to 1024; default: the number of cores); a document's pages "
     "are decoded, coded and recognised N at a time and written in order"},
    {"keep-partial", 0, "", of(Command::Convert),
     "for a damaged file, write the rows that were recovered all the\n"
     "same; rows never recovered are white. It still counts as failed.",
     "for a damaged file, write the rows that were recovered all the same; rows never "
     "recovered are white. The file still counts as failed"},
    {"coded-order", 0, "", of(Command::Convert),
     "write the rows in the order the file codes them, not upright;\n"
     "TIFF then carries the file's orientation code",
     "write the rows in the order the file codes them instead of upright; TIFF then carries "
     "the file's orientation code"},
    {"dpi", 0, "N", of(Command::Convert),
     "the resolution, in dots per inch, recorded in PNG and TIFF and\n"
     "giving a PDF page its size (default for PDF: 300). QRB files carry\n"
     "no resolution of their own.",
     "the resolution, 1 to 100000 dots per inch: the size of a PDF page (default 300) and the "
     "resolution recorded in PNG (`pHYs`) and TIFF (`XResolution`, `YResolution`, "
     "`ResolutionUnit` inch). QRB files carry no resolution, so without it PNG and TIFF record "
     "none"},
    {"title", 0, "TEXT", of(Command::Convert),
     "the document's title: a PDF's Title (and XMP dc:title), a\n"
     "TIFF's DocumentName",
     "the document's title, UTF-8: a PDF's `Title` in its information dictionary and its XMP "
     "(`dc:title`), a TIFF's `DocumentName` (without it, the output's name). Text that is not "
     "valid UTF-8 is refused (status 2), as for the three below"},
    {"author", 0, "TEXT", of(Command::Convert),
     "a PDF's Author (and XMP dc:creator)",
     "a PDF's `Author` (and `dc:creator` in its XMP)"},
    {"subject", 0, "TEXT", of(Command::Convert),
     "a PDF's Subject (and XMP dc:description)",
     "a PDF's `Subject` (and `dc:description` in its XMP)"},
    {"keywords", 0, "TEXT", of(Command::Convert),
     "a PDF's Keywords (and XMP pdf:Keywords)",
     "a PDF's `Keywords` (and `pdf:Keywords` in its XMP)"},
    {"pdfa", 0, "LEVEL", of(Command::Convert),
     "the PDF/A level of a PDF: 2b (default), 3b, 1b, or none for a\n"
     "plain PDF",
     "the PDF/A level of every PDF written: `2b` (the default: PDF 1.7 with XMP metadata and a "
     "grey output intent), `3b` (the same, allowing the sources inside, `--embed-sources`), "
     "`1b` (PDF 1.4, no object streams) or `none` (a plain PDF without XMP or output intent)"},
    {"pdf-pages", 0, "CODING", of(Command::Convert),
     "how a PDF's page images are coded: jbig2 (default, lossless)\n"
     "or g4 (CCITT Group 4)",
     "how the page images of every PDF written are coded: `jbig2` (the default: lossless JBIG2, "
     "`/JBIG2Decode`, the page's glyphs as symbols or its pixels as a generic region, whichever "
     "is smaller, each page decoded again by jbig2dec before the PDF is named) or `g4` (CCITT "
     "Group 4, `/CCITTFaxDecode`, larger, for readers without JBIG2). "
     "TIFF pages are G4 either way"},
    {"embed-sources", 0, "", of(Command::Convert),
     "embed each page's QRB file in the PDF as its associated file\n"
     "(PDF/A-3b)",
     "embed each page's QRB file in the PDF as an associated file of its page (`/AF`, "
     "`/AFRelationship /Source`, MIME type `image/x-qrb`, `/Params` with `Size`, `ModDate` "
     "and `CheckSum`), listed in the `EmbeddedFiles` name tree: the PDF is PDF/A-3b, and "
     "`pdfdetach -saveall` gives the originals back byte for byte. `--pdfa 1b` or `2b` with it "
     "is refused"},
    {"ocr", 0, "LANG", of(Command::Convert),
     "recognise the text of each page with Tesseract in LANG (eng,\n"
     "deu+eng: its names) and lay it invisibly over a PDF page",
     "recognise the text of each page with Tesseract in the languages `LANG` as Tesseract names "
     "them (`eng`, `deu+eng`; Debian's `tesseract-ocr-LANG` packages hold them) and put it on "
     "the PDF page as invisible text, line by line with each word at its place and spaces "
     "between the words, so that the PDF can be searched and its text copied in reading order "
     "(`--ocr-layout`); the image is unchanged. Pages are recognised on the `-j` "
     "threads. A language that is not installed is refused naming its package (status 2); a "
     "page Tesseract cannot read gets no text and a warning; a page whose words Tesseract scores "
     "below 40 of 100 (a picture misread as words) gets no text layer and a line saying so. "
     "Tesseract's own messages are shown with `-v` only. PNG, TIFF and PBM outputs refuse it "
     "(status 2), as they refuse `--embed-sources`, `--pdfa`, `--author`, `--subject` and "
     "`--keywords`"},
    {"ocr-layout", 0, "MODE", of(Command::Convert),
     "how --ocr finds the text: auto (default: the page's blocks, a\n"
     "column after column), column, block (read across), line, sparse",
     "how `--ocr` finds the text on a page, as Tesseract segments it: `auto` (the default) finds "
     "the page's blocks, columns, headings and captions, and reads them one after the other, so "
     "that two columns come out one after the other in the text layer and in `--text`; "
     "`column` takes the page as one column of lines; `block` as one block of text read across "
     "(two columns line by line); `line` as a single line; `sparse` finds as many words as it "
     "can, in no particular order"},
    {"text", 0, "DIR", of(Command::Convert),
     "with --ocr, also write the recognised text, UTF-8, to DIR: one\n"
     "file per output, named for it (.txt), pages apart by form feeds",
     "with `--ocr`, also write the recognised text as UTF-8 into `DIR` (made when missing): "
     "one file per output named for it with `.txt` (`letters.pdf` gives `DIR/letters.txt`; "
     "with `--outdir`, the output's path below it: `DIR/1998/p1.txt` for `OUT/1998/p1.pdf`), "
     "the pages of a document apart by form feeds, for a full-text index. Two outputs whose "
     "text would share a name are refused as outputs are (status 2), and no link below `DIR` "
     "is followed. A page OCR cannot run on gets an empty text file and a warning"},
    {"alto", 0, "DIR", of(Command::Convert),
     "with --ocr, also write each output's recognised pages as ALTO 4\n"
     "XML to DIR, named as --text names its files (.xml)",
     "with `--ocr`, also write the recognised pages as ALTO 4 XML into `DIR` (made when missing), "
     "for a digital library's viewer and search: one file per output named as `--text` names its "
     "files, with `.xml` (`DIR/1998/p1.xml` for `OUT/1998/p1.pdf`), each page's size in pixels and "
     "its words' boxes, the source (a document: the document) named in the description. Clashes "
     "are refused and links below `DIR` are not followed, as with `--text`; a picture or a page OCR "
     "cannot run on gets a page without text"},
    {"hocr", 0, "DIR", of(Command::Convert),
     "with --ocr, also write each output's recognised pages as hOCR\n"
     "(XHTML) to DIR, named as --text names its files (.hocr)",
     "with `--ocr`, also write the recognised pages as hOCR, well-formed XHTML, into `DIR` (made "
     "when missing): one file per output named as `--text` names its files, with `.hocr`, each "
     "page an `ocr_page` with its words' boxes. Clashes, links and pages without text as with "
     "`--alto`"},
    {"skip-existing", 0, "", of(Command::Convert),
     "leave an output the run's record (DIR/manifest.jsonl) vouches\n"
     "for, from the same source and options, decoding to its page, as it\n"
     "is, counted as skipped; so a run that was stopped resumes",
     "resume a run into `--outdir DIR` (refused with `-o`): every run records in "
     "`DIR/manifest.jsonl` each source's size, modification time and SHA-256, the options that "
     "shape its output and the output's SHA-256; an output is left as it is, counted as "
     "skipped, only when its source and the options are those recorded, its bytes are those "
     "recorded, and it decodes, read back as the proof reads outputs, to the source's page. "
     "Anything else is converted again. `python3 -m qrb.archive` keeps the same record: "
     "each resumes what the other did"},
    {"max-pixels", 0, "N", of(Command::Convert),
     "refuse a file whose header claims more than N pixels, before\n"
     "decoding (default 1073741824, 1 Gpx; 0: no limit)",
     "refuse (status 6) a file whose header claims more than N pixels, before any pixel memory "
     "is taken. Default 1,073,741,824 (1 Gpx): every real page passes (a large-format drawing "
     "at 600 dpi is under 600 Mpx), while 24 header bytes can claim 65,535 \u00d7 65,535 (4.3 Gpx, "
     "537 MB as a bitmap). 0: no limit"},
    {"memory-budget", 0, "B", of(Command::Convert),
     "start a file only when the memory its header claims (twice its\n"
     "bitmap) fits in B beside the files being converted, so that -j\n"
     "never multiplies a large claim; B in bytes or with K, M or G\n"
     "(default: half the physical memory)",
     "the memory a batch may hold in decoded pages at once: a file starts only when what its "
     "header claims (twice its bitmap: the bitmap and the writer's copy; with `--ocr` also a "
     "byte a pixel, the recogniser's copy) fits beside the files "
     "already being converted, so `-j N` never multiplies a large claim. A claim larger than "
     "the whole budget runs alone. `B` in bytes or with `K`, `M` or `G` (powers of 1,024); "
     "default: half the physical memory"},
    {"strict", 0, "", of(Command::Convert),
     "a suspect page (decoded whole, but coded data left unread after\n"
     "its last row) fails the run with status 8; it is written all the\n"
     "same. Without it a suspect page is a warning.",
     "a suspect page (decoded whole, but more coded data left unread after its last row than "
     "any undamaged file leaves: the mark of a flipped bit) makes the run exit with status 8 "
     "when nothing failed; the page is written all the same. Without it each suspect page is "
     "a warning (`qrbtool: x.qrb: suspect: ...`) counted in the summary, and the status is 0"},
    {"bag", 0, "", of(Command::Convert),
     "with --outdir DIR: make DIR a BagIt bag, the outputs under\n"
     "DIR/data/ and its manifests beside them; a rerun with\n"
     "--skip-existing resumes it",
     "with `--outdir DIR`: make `DIR` a BagIt bag (RFC 8493). The outputs go under "
     "`DIR/data/`; when the run ends, `bagit.txt`, `manifest-sha256.txt` (exactly the outputs "
     "the run's record vouches for, those kept from an earlier run included), `bag-info.txt` "
     "(`Bagging-Date`, `Payload-Oxum`, the counts, the program and its version), "
     "`qrb-sources.txt` (each source by its path below the source folder given, its SHA-256 "
     "and its output), `qrb-failures.txt` (each source that failed, its status and why) and "
     "`tagmanifest-sha256.txt` are written beside `data/`, so that `sha256sum -c "
     "manifest-sha256.txt` run in `DIR` checks every output. Any other file under `data/` is "
     "named and the bag refused (`--remove-strays` removes them). The run holds `DIR` "
     "(`DIR/.qrb-archive.lock`): a second run into it is refused while the first lasts. A "
     "rerun with `--skip-existing` resumes the bag"},
    {"per-folder", 0, "", of(Command::Convert),
     "with --outdir DIR and -f pdf or tiff: one document of each folder\n"
     "that holds QRB files, named for the folder, mirrored under DIR",
     "with `--outdir DIR` and `-f pdf` or `-f tiff`: each folder that holds QRB files becomes one "
     "document, its files a page each in the order of their names, named for the folder and "
     "mirrored under `DIR` (`scans/1998/march/*.qrb` gives `DIR/1998/march.pdf`, the files at "
     "the top of `scans` `DIR/scans.pdf`). With `--bag` each page is listed in "
     "`qrb-sources.txt` with the document it became; `--skip-existing` keeps a document whose "
     "pages and bytes are those recorded"},
    {"remove-strays", 0, "", of(Command::Convert),
     "with --bag: remove the files under DIR/data/ that the run's record\n"
     "does not vouch for, instead of refusing the bag",
     "with `--bag`: a file under `DIR/data/` that the run's record does not vouch for (one no "
     "run made, an output whose source is gone, a leftover of a run with other inputs) is "
     "removed. Without it such files are named and the bag is refused: its tag files are "
     "removed and the run fails (status 5)"},
    {"no-proof", 0, "", of(Command::Convert),
     "do not read each output back and compare it with the decoded page\n"
     "before it gets its name (see the manual for what proof costs)",
     "each output is read back before it gets its name (PNG by libpng, TIFF by libtiff, PBM "
     "by qrbtool's reader, each PDF page's image decoded by jbig2dec or, as G4, by libtiff) and "
     "compared with the decoded page; a mismatch is an internal error (status 7) and nothing "
     "is written. `--no-proof` skips that; the cost per format is in docs/qrbtool.md"},
    {"verbose", 'v', "", of(Command::Convert),
     "name, in the summary, each file of the input folders skipped as\n"
     "not QRB",
     "the summary names each file of the input folders that was skipped as not QRB, one a "
     "line (a document's too), and Tesseract's own messages are shown. A file shorter than a QRB header that is named `.qrb` (any case) or begins as "
     "the QRB magic does is never skipped: it is a damaged page (status 1)"},
    {"bag", 0, "", of(Command::Verify),
     "each PATH is a bag convert --bag made: check both manifests, the\n"
     "Payload-Oxum, and each source still in its folder against its SHA-256",
     "each `PATH` is a bag that `qrbtool convert --bag` (or `qrb.archive --bag`) made: every "
     "payload file against `manifest-sha256.txt`, nothing under `data/` left out of it, every "
     "tag file against `tagmanifest-sha256.txt`, the `Payload-Oxum`, and each source "
     "`qrb-sources.txt` records, where a `Source-Folder` of `bag-info.txt` still holds it, "
     "against its SHA-256. Each problem is a line; the status is 1 when there is one"},
    {"mode-word", 0, "N", of(Command::Encode),
     "the ModeWord, 0 to 65535 (default 0; 2 with --lossy):\n"
     "0: no synthesis flags and no line-end carry of VL modes;\n"
     "1: VL modes at the line end are carried; any other value also\n"
     "puts a synthesis flag at the start of each row pair",
     "the `ModeWord`, 0 to 65535 (decimal, or hexadecimal after `0x`). 0: no synthesis flags "
     "and no line-end carry of VL modes; 1: VL modes at the line end are carried; any other "
     "value also puts a synthesis flag at the start of each row pair. Default: the library's "
     "(0, the best lossless setting); 2 with `--lossy`"},
    {"polarity", 0, "P", of(Command::Encode),
     "which pixel value is black in the file: black-is-1 (default) or\n"
     "black-is-0 (1 and 0 for short)",
     "which pixel value is black in the file: `black-is-1` (default) or `black-is-0` (`1`, `0` "
     "for short). The image is the same either way"},
    {"orientation", 0, "N", of(Command::Encode),
     "the orientation code, 1 (rows stored top-down, the default) or 4\n"
     "(bottom-up); the page is the same either way",
     "the orientation code: 1 (rows stored top-down, the default) or 4 (stored bottom-up). The "
     "page is the same either way: decoded upright it is the input"},
    {"wide-runs", 0, "", of(Command::Encode),
     "wide run chunks (runs up to 32,767) even where narrow ones do",
     "wide run chunks (runs up to 32,767) even where narrow ones do; wide ones are chosen "
     "anyway when a run needs them"},
    {"lossy", 0, "", of(Command::Encode),
     "send every row pair as its second row only, the decoder\n"
     "synthesising the first; needs synthesis flags (a ModeWord other\n"
     "than 0 and 1). Says how many pixels come out different.",
     "send every row pair as its second row only, the decoder synthesising the first. Needs "
     "synthesis flags (a `ModeWord` other than 0 and 1). Reports how many pixels come out "
     "different: `qrbtool: page.pbm: lossy: 53274 of 206080 pixels (25.851%) differ from the "
     "input`"},
    {"threshold", 0, "N", of(Command::Encode),
     "make a grey or colour image bilevel: levels below N (0 to 256,\n"
     "0 black, 255 white) become black. Without it such an image is\n"
     "refused.",
     "make a grey or colour image bilevel: levels below N (0 to 256; 0 is black, 255 white) "
     "become black"},
    {"repeat", 0, "N", of(Command::Bench),
     "decode each file exactly N times (1 to 1,000,000)",
     ""},
    {"max-pixels", 0, "N", of(Command::Bench),
     "refuse a file whose header claims more than N pixels (default\n"
     "1073741824, 1 Gpx; 0: no limit)",
     ""},
    {"help", 'h', "",
     of(Command::Info) | of(Command::Convert) | of(Command::Encode) | of(Command::Bench) | of(Command::Verify),
     "this text", "the command's help, on standard output"},
};

// Where each command's --help starts the options' help.
std::size_t helpColumn(Command command)
{
    switch (command) {
    case Command::Info:
    case Command::Verify:
        return 14;
    case Command::Bench:
        return 18;
    case Command::Convert:
    case Command::Encode:
    case Command::Overview:
        break;
    }
    return 22;
}

std::string replaced(std::string text, std::string_view marker, const std::string& value)
{
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
    return text;
}

} // namespace

std::span<const OptionRow> optionTable() { return kOptions; }

std::vector<OptionRow> optionsOf(Command command)
{
    std::vector<OptionRow> rows;
    std::copy_if(std::begin(kOptions), std::end(kOptions), std::back_inserter(rows),
                 [&](const OptionRow& row) { return (row.commands & of(command)) != 0; });
    return rows;
}

std::vector<OptionRule> optionRules(Command command)
{
    std::vector<OptionRule> rules;
    for (const auto& row : optionsOf(command)) {
        if (row.longName != "help") {
            rules.push_back({row.longName, row.shortName, !row.argument.empty()});
        }
    }
    return rules;
}

std::string optionLabel(const OptionRow& row)
{
    std::string label;
    if (row.shortName != 0) {
        label += '-';
        label += row.shortName;
        label += ", ";
    }
    label += "--";
    label += row.longName;
    if (!row.argument.empty()) {
        label += ' ';
        label += row.argument;
    }
    return label;
}

std::string optionHelp(const OptionRow& row)
{
    return replaced(std::string(row.help), "$MODEWORD", std::to_string(qrb::EncodeOptions{}.modeWord));
}

std::string optionParagraph(const OptionRow& row)
{
    std::string text = optionHelp(row);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string optionsHelpText(Command command)
{
    const std::size_t column = helpColumn(command);
    std::string text = "Options:\n";
    for (const auto& row : optionsOf(command)) {
        std::string line(2, ' ');
        line += optionLabel(row);
        line.resize(std::max(column, line.size() + 2), ' ');
        const std::string help = optionHelp(row);
        for (std::size_t start = 0; start <= help.size();) {
            const auto end = std::min(help.find('\n', start), help.size());
            text += line + help.substr(start, end - start) + "\n";
            line.assign(column, ' ');
            start = end + 1;
        }
    }
    return text;
}

std::string optionsManualTable(Command command)
{
    std::string text = "| Option | Meaning |\n|---|---|\n";
    for (const auto& row : optionsOf(command)) {
        std::string label;
        if (row.shortName != 0) {
            label = std::string("`-") + row.shortName + (row.argument.empty() ? "" : " ") + std::string(row.argument) +
                    "`, ";
        }
        label += "`--" + std::string(row.longName) + (row.argument.empty() ? "" : " ") + std::string(row.argument) + "`";
        const std::string meaning = row.manual.empty() ? optionParagraph(row) : std::string(row.manual);
        text += "| " + label + " | " + meaning + " |\n";
    }
    return text;
}

} // namespace qrbtool
