#pragma once
// Every option of every command, one row each with its help: the one source of the
// option rules the parser follows, the option lists of --help, the manual's option tables
// (docs/qrbtool.md) and the man page.

#include "cli/command_line.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qrbtool {

enum class Command { Overview, Info, Convert, Encode, Bench, Verify };

constexpr unsigned of(Command command) { return 1U << static_cast<unsigned>(command); }

struct OptionRow {
    std::string_view longName;  // without the leading "--"
    char shortName = 0;         // 0 for none
    std::string_view argument;  // what the value stands for ("OUT"); empty for a flag
    unsigned commands = 0;      // of(Command) for each command that takes it
    // --help's text, broken into its lines; "$MODEWORD" stands for the library's default.
    std::string_view help;
    // The manual's fuller text, one paragraph in Markdown; empty: the help's.
    std::string_view manual;
};

// The rows in the order each command lists its options; --help comes last.
std::span<const OptionRow> optionTable();

// The rows of one command.
std::vector<OptionRow> optionsOf(Command command);

// What the parser takes for one command (-h and --help it knows itself).
std::vector<OptionRule> optionRules(Command command);

// "-o, --output OUT", "--dpi N", "-h, --help".
std::string optionLabel(const OptionRow& row);

// The help text with the library's defaults put in, as --help prints it (lines joined by
// "\n") or as one paragraph (lines joined by spaces).
std::string optionHelp(const OptionRow& row);
std::string optionParagraph(const OptionRow& row);

// "Options:" and a line per option, its help in a column, as --help prints it.
std::string optionsHelpText(Command command);

// The manual's option table of a command, in Markdown.
std::string optionsManualTable(Command command);

} // namespace qrbtool
