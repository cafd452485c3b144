#pragma once
// The command line of qrbtool convert, read and checked.

#include "failure.hpp"
#include "image_format.hpp"
#include "page_convert.hpp"
#include "pixel_limit.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrbtool {

struct ConvertJob {
    std::string input;
    std::string output;
};

struct ConvertOptions {
    std::vector<ConvertJob> jobs;  // one per input, in command-line order
    ImageFormat format = ImageFormat::Png;
    std::string outdir;  // empty with -o
    unsigned threads = 1;
    bool keepPartial = false;
    bool codedOrder = false;
    std::uint32_t dpi = 0;  // 0 when --dpi is not given
    std::string title;      // a PDF's title
    bool document = false;  // every input a page of the one output, a PDF or TIFF
    bool help = false;
    // Archives: an existing whole output is left alone; pages above the pixel limit are
    // refused; a batch holds at most this much memory in decoded pages (0: the default).
    bool skipExisting = false;
    std::uint64_t maxPixels = kDefaultMaxPixels;
    std::uint64_t memoryBudget = 0;
    std::size_t notQrbSkipped = 0;  // files in input folders that are not QRB
    bool fromFolders = false;       // some input was a folder
};

// A Usage failure for a command line that cannot be carried out: no input, neither or both
// of -o and --outdir, -o with many inputs to a format of one page (PNG, PBM), an unknown
// format or one that contradicts the output's extension, two inputs that would be written
// to the same output. Input folders are walked here (a CannotRead failure when one cannot
// be listed).
Result<ConvertOptions> parseConvertOptions(std::span<const std::string> args);

// What each page's conversion takes of the options.
PageOptions pageOptionsOf(const ConvertOptions& options);

} // namespace qrbtool
