#pragma once
// The command line of qrbtool convert, read and checked.

#include "cli/exit_status.hpp"
#include "qrbconv/format.hpp"
#include "qrbconv/page.hpp"
#include "qrbconv/pixel_limit.hpp"
#include "qrbconv/plan.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrbtool {

// What the command line asks for: the request a plan is made of, and how to run it.
struct ConvertOptions {
    ConvertRequest request;
    unsigned threads = 1;
    bool keepPartial = false;
    bool codedOrder = false;
    std::uint32_t dpi = 0;  // 0 when --dpi is not given
    std::string title;      // a PDF's title
    bool help = false;
    // Archives: an existing whole output is left alone; pages above the pixel limit are
    // refused; a batch holds at most this much memory in decoded pages (0: the default).
    bool skipExisting = false;
    std::uint64_t maxPixels = kDefaultMaxPixels;
    std::uint64_t memoryBudget = 0;
    bool strict = false;   // a suspect page fails the run (ExitStatus::Suspect)
    bool verbose = false;  // the summary names the files skipped as not QRB
    bool prove = true;     // outputs read back and compared before they are named
    // --bag: the bag's folder, the --outdir given; the request's outdir is then its data/.
    bool bag = false;
    std::string bagFolder;
};

// A usage failure (Invalid) for an unknown option or a value out of range. Reads no file or folder:
// makePlan does that next.
Result<ConvertOptions> parseConvertOptions(std::span<const std::string> args);

// What each page's conversion takes of the options, in the plan's format.
PageOptions pageOptionsOf(const ConvertOptions& options, ImageFormat format);

} // namespace qrbtool
