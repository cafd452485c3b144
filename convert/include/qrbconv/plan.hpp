#pragma once
// The plan of a conversion, made before anything is written: the inputs found (folders
// walked for their QRB files), the output each goes to, and the refusals of a request
// that cannot be carried out.

#include "qrbconv/error.hpp"
#include "qrbconv/format.hpp"
#include "qrbconv/pdf_options.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qrbconv {

// What was asked for: inputs (files, folders, "-" for standard input) and either one
// output or an output folder.
struct ConvertRequest {
    std::vector<std::string> inputs;
    std::optional<std::string> output;  // "-": standard output
    std::optional<std::string> outdir;
    std::optional<ImageFormat> format;  // when named; else from the output's name
    // Folders without a QRB file are refused (NotQrb); an archive run takes them as
    // nothing to do.
    bool refuseEmpty = true;
};

struct PlannedFile {
    std::string input;
    std::string output;
    // The output folder the output lies in, below which no link is followed
    // (output_file.hpp); empty with -o.
    std::string within;
    // The input's path below the folder it was found in (a file given: its base name).
    std::string relative = {};
    // The side output of recognised text (--text), empty when none: below the text folder
    // as the output is below its folder, followed through no link there.
    std::string text = {};
    bool found = false;  // found in a folder (InputFile::found)
    // A document of a folder (planDocumentsPerFolder): its pages in order; `input` is then
    // the folder and `relative` the document's name below the output folder.
    std::vector<PlannedFile> pages = {};
    // The recognised pages as ALTO (--alto) and as hOCR (--hocr), planned as the text is.
    std::string alto = {};
    std::string hocr = {};
};

struct Plan {
    std::vector<PlannedFile> files;  // the inputs' order; a folder's files sorted by path
    ImageFormat format = ImageFormat::Png;
    std::string outdir;             // empty with one output
    bool document = false;          // every input a page of the one output, a PDF or TIFF
    std::vector<std::string> notQrbSkipped;  // files in input folders that are not QRB, by path
    bool fromFolders = false;       // some input was a folder
    // Folders below the inputs that could not be listed, each naming its folder: reported,
    // the rest converted, and the run fails at its end.
    std::vector<Failure> unreadableFolders;
};

// An Invalid failure for a request that cannot be carried out: no input, neither or both
// of an output and an output folder, one output of a format of one page (PNG, PBM) for
// many inputs, a format that contradicts the output's name or none that can be told, two
// inputs for one output, standard input into a folder. NotQrb when the folders hold no QRB
// file (CannotRead when some folder could not be listed and none was found), CannotWrite
// when the output is a folder.
Result<Plan> makePlan(const ConvertRequest& request);

// The output in `outdir` for an input found at `relative` below its folder (or its base
// name): that path with the format's extension.
std::string outputInFolder(const std::string& outdir, const std::string& relative, ImageFormat format);

// The plan's files made one document per folder that holds them (a PDF or TIFF), named for
// the folder, mirrored below the output folder: scans/1998/march/*.qrb gives
// OUT/1998/march.pdf, the files at the top of scans OUT/scans.pdf. An Invalid failure when
// two documents would share a name.
Outcome planDocumentsPerFolder(Plan& plan);

// The side output of `extension` for each file in `folder` (its `side`), the same path below
// it as the output below the output folder (-o: the output's own name): an Invalid failure
// when two files would share one.
Outcome planSideOutputs(Plan& plan, const std::string& folder, std::string_view extension,
                        std::string PlannedFile::*side);

// The side outputs of recognition: each one's option, its folder in the options, its path
// in a planned file and its files' extension.
struct SideOutputKind {
    std::string_view option;
    std::string PdfOptions::*folder;
    std::string PlannedFile::*path;
    std::string_view extension;
};
std::span<const SideOutputKind> sideOutputKinds();

// The NotQrb failure for operands whose folders hold no QRB file, `others` other files.
Failure noQrbFileFailure(std::span<const std::string> operands, std::size_t others);

// The message for two inputs that would be written to one output.
std::string collisionText(const std::string& first, const std::string& second, const std::string& output);

} // namespace qrbconv
