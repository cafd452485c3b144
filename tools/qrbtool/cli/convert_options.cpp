#include "cli/convert_options.hpp"

#include "cli/command_line.hpp"
#include "cli/options.hpp"

#include "qrb/version.hpp"

namespace qrbtool {

Result<ConvertOptions> parseConvertOptions(std::span<const std::string> args)
{
    auto parsed = splitArguments(args, optionRules(Command::Convert));
    if (!parsed.ok()) {
        return parsed.failure();
    }
    ConvertOptions options;
    options.help = parsed.value().help;
    for (const auto& [name, value] : parsed.value().options) {
        if (auto refused = setJobOption(options.job, name, value)) {
            return *refused;
        }
    }
    options.job.request.inputs = parsed.value().operands;
    options.job.software = std::string("qrbtool ") + qrb::kVersion;
    return options;
}

} // namespace qrbtool
