#pragma once
// The command line of qrbtool convert, read into the conversion job's settings.

#include "cli/exit_status.hpp"
#include "qrbconv/convert_job.hpp"

#include <span>
#include <string>

namespace qrbtool {

struct ConvertOptions {
    JobSettings job;
    bool help = false;
};

// A usage failure (Invalid) for an unknown option or a value out of range. Reads no file or
// folder: the job's plan does that.
Result<ConvertOptions> parseConvertOptions(std::span<const std::string> args);

} // namespace qrbtool
