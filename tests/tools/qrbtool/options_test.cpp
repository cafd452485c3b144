// The option table in-process: it is what the parser follows, and the manual's option
// tables are made from it, so that --help, the parser and docs/qrbtool.md cannot drift.

#include "cli/command_line.hpp"
#include "cli/help_text.hpp"
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace qrbtool::test {
namespace {

constexpr std::pair<Command, const char*> kCommands[] = {
    {Command::Info, "info"}, {Command::Convert, "convert"}, {Command::Encode, "encode"}, {Command::Bench, "bench"},
    {Command::Verify, "verify"}};

std::string manualText()
{
    std::ifstream in(std::string(QRB_SOURCE_DIR) + "/docs/qrbtool.md");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of "## name" up to the next heading of that level.
std::string manualSection(const std::string& manual, const std::string& name)
{
    const auto start = manual.find("\n## " + name + "\n");
    if (start == std::string::npos) {
        return "";
    }
    const auto end = manual.find("\n## ", start + 1);
    return manual.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(QrbtoolOptions, EveryCommandsTableIsTheManualsAndItsHelp)
{
    const std::string manual = manualText();
    ASSERT_FALSE(manual.empty()) << "docs/qrbtool.md cannot be read";
    for (const auto& [command, name] : kCommands) {
        const std::string table = optionsManualTable(command);
        EXPECT_NE(manualSection(manual, name).find(table), std::string::npos)
            << "docs/qrbtool.md, ## " << name << ", must hold the option table made from the options:\n"
            << table;
        const std::string help = helpText(command);
        for (const auto& row : optionsOf(command)) {
            EXPECT_NE(help.find("  " + optionLabel(row) + " "), std::string::npos) << name << ": " << row.longName;
        }
    }
}

TEST(QrbtoolOptions, EachCommandNamesAnOptionOnceAndTheParserTakesEveryOne)
{
    for (const auto& [command, name] : kCommands) {
        std::set<std::string_view> longNames;
        std::set<char> shortNames;
        for (const auto& row : optionsOf(command)) {
            EXPECT_TRUE(longNames.insert(row.longName).second) << name << " --" << row.longName;
            EXPECT_TRUE(row.shortName == 0 || shortNames.insert(row.shortName).second) << name << " -" << row.shortName;
            EXPECT_FALSE(row.help.empty()) << name << " --" << row.longName;
            // Each option as the parser sees it: with its value when it takes one.
            std::vector<std::string> args{"--" + std::string(row.longName)};
            if (!row.argument.empty()) {
                args.push_back("1");
            }
            const auto parsed = splitArguments(args, optionRules(command));
            ASSERT_TRUE(parsed.ok()) << name << ": " << parsed.failure().message();
            EXPECT_EQ(parsed.value().help, row.longName == "help") << name << " --" << row.longName;
        }
        const std::vector<std::string> unknown{"--no-such-option"};
        EXPECT_FALSE(splitArguments(unknown, optionRules(command)).ok()) << name;
    }
}

} // namespace
} // namespace qrbtool::test
