#pragma once
// The command line of qrbtool encode, read and checked.

#include "cli/exit_status.hpp"

#include "qrb/encode.hpp"

#include <optional>
#include <span>
#include <string>

namespace qrbtool {

struct EncodeCommandOptions {
    std::string input;
    std::string output;
    qrb::EncodeOptions encoder;
    bool modeWordGiven = false;         // else --lossy takes ModeWord 2, the first with flag bits
    std::optional<unsigned> threshold;  // levels below it become black
    bool help = false;
};

Result<EncodeCommandOptions> parseEncodeOptions(std::span<const std::string> args);

} // namespace qrbtool
