#include "cli/encode_options.hpp"

#include "cli/command_line.hpp"
#include "cli/options.hpp"
#include "qrbconv/numbers.hpp"

#include <array>

namespace qrbtool {

namespace {

// Lossy coding needs a synthesis flag per row pair: any ModeWord but 0 and 1.
constexpr std::uint16_t kLossyModeWord = 2;

} // namespace

Result<EncodeCommandOptions> parseEncodeOptions(std::span<const std::string> args)
{
    auto parsed = splitArguments(args, optionRules(Command::Encode));
    if (!parsed.ok()) {
        return parsed.failure();
    }
    EncodeCommandOptions options;
    options.help = parsed.value().help;
    for (const auto& [name, value] : parsed.value().options) {
        if (name == "mode-word") {
            const auto modeWord = parseUnsigned(value, 0, 0xFFFF);
            if (!modeWord) {
                return badValue(name, value, "a ModeWord from 0 to 65535");
            }
            options.encoder.modeWord = static_cast<std::uint16_t>(*modeWord);
            options.modeWordGiven = true;
        } else if (name == "polarity") {
            if (value == "black-is-1" || value == "1") {
                options.encoder.oneIsBlack = true;
            } else if (value == "black-is-0" || value == "0") {
                options.encoder.oneIsBlack = false;
            } else {
                return badValue(name, value, "a polarity (black-is-1 or black-is-0)");
            }
        } else if (name == "orientation") {
            if (value != "1" && value != "4") {
                return badValue(name, value, "an orientation code (1 or 4)");
            }
            options.encoder.orientation = value == "1" ? 1 : 4;
        } else if (name == "wide-runs") {
            options.encoder.wideRuns = true;
        } else if (name == "lossy") {
            options.encoder.synthesiseAll = true;
        } else if (name == "threshold") {
            const auto threshold = parseUnsigned(value, 0, 256);
            if (!threshold) {
                return badValue(name, value, "a threshold from 0 to 256");
            }
            options.threshold = static_cast<unsigned>(*threshold);
        }
    }
    if (options.help) {
        return options;
    }
    const auto& operands = parsed.value().operands;
    if (operands.size() != 2) {
        return usage("give one input image and one output QRB file");
    }
    if (options.encoder.synthesiseAll && !options.modeWordGiven) {
        options.encoder.modeWord = kLossyModeWord;
    }
    if (options.encoder.synthesiseAll && options.encoder.modeWord <= 1) {
        return usage("--lossy needs synthesis flags: a --mode-word other than 0 and 1");
    }
    options.input = operands[0];
    options.output = operands[1];
    return options;
}

} // namespace qrbtool
