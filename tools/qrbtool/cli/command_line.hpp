#pragma once
// Splitting a command's arguments into options and operands, and reading numbers from
// option values without exceptions.

#include "cli/exit_status.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qrbtool {

struct OptionRule {
    std::string_view longName;  // without the leading "--"
    char shortName = 0;         // 0 for none
    bool takesValue = false;
};

struct ParsedOption {
    std::string name;  // the long name
    std::string value;
};

struct ParsedArguments {
    std::vector<ParsedOption> options;  // in command-line order
    std::vector<std::string> operands;  // "-" is an operand; everything after "--" too
    bool help = false;                  // --help or -h was given
};

// Splits `args` by `rules`. Values come as "--name=value", "--name value", "-x value" or
// "-xvalue". An unknown option, a missing value or an option with a value given twice is
// a usage failure.
Result<ParsedArguments> splitArguments(std::span<const std::string> args, std::span<const OptionRule> rules);

// The usage failure for an option value out of range: "--name: 'text' is not ...".
Failure badValue(std::string_view option, std::string_view text, std::string_view expected);

} // namespace qrbtool
