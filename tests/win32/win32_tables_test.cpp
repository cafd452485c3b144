// The filter DLL's tables as objdump reads them: exactly the three exports by name, the
// kernel taken from Vskrnu.dll by number only, no DLL beyond the C runtime, KERNEL32 and
// the kernel, and no writable data of its own.

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using qrb::test::textLines;

namespace {

// objdump's output for the filter DLL; empty (and a failure) when it cannot be had.
std::string objdump(const std::string& option)
{
    const std::string command = "'" QRB_OBJDUMP "' " + option + " '" QRB_FILTER_DLL "' 2>&1";
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return text;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    if (pclose(pipe) != 0) {
        ADD_FAILURE() << command << " failed:\n" << text;
        text.clear();
    }
    return text;
}

std::string lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

struct Import {
    std::string name;  // the member name objdump shows; "<none>" for an import by number
    unsigned number;   // the hint, or the export number of an import by number
    bool byNumber;     // the thunk has the by-ordinal bit set
};

// The import table: DLL name (lower case) -> what is taken from it. objdump prints per DLL
// a "DLL Name:" line, a column header, then one line per member up to an empty line.
std::map<std::string, std::vector<Import>> importTable(const std::string& dump)
{
    std::map<std::string, std::vector<Import>> table;
    static const std::regex dll(R"(\s*DLL Name: (\S+))");
    static const std::regex member(R"(\s+([0-9a-f]{1,8})\s+(\d+)\s+(\S+).*)");
    std::vector<Import>* current = nullptr;
    bool inMembers = false;
    for (const auto& line : textLines(dump)) {
        std::smatch m;
        if (std::regex_match(line, m, dll)) {
            current = &table[lower(m[1])];
            inMembers = false;
        } else if (current != nullptr && line.find("Member-Name") != std::string::npos) {
            inMembers = true;
        } else if (inMembers && std::regex_match(line, m, member)) {
            const unsigned long thunk = std::stoul(m[1], nullptr, 16);
            current->push_back({m[3], static_cast<unsigned>(std::stoul(m[2])), (thunk & 0x80000000UL) != 0});
        } else if (inMembers) {
            current = nullptr;
            inMembers = false;
        }
    }
    return table;
}

std::set<std::string> exportNames(const std::string& dump)
{
    std::set<std::string> names;
    static const std::regex entry(R"(\s+\[\s*\d+\] (\S+))");
    bool inNames = false;
    for (const auto& line : textLines(dump)) {
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            inNames = true;
            continue;
        }
        std::smatch m;
        if (inNames && std::regex_match(line, m, entry)) {
            names.insert(m[1]);
        } else if (inNames) {
            break;
        }
    }
    return names;
}

TEST(Win32FilterTables, ExportsExactlyTheThreeEntryPointsByName)
{
    const std::string dump = objdump("-p");
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(exportNames(dump), (std::set<std::string>{"fltInfo", "fltLoad", "_VESK_Load@0"}));
}

TEST(Win32FilterTables, TakesTheKernelByNumberOnlyAndNoOtherDll)
{
    const std::string dump = objdump("-p");
    ASSERT_FALSE(dump.empty());
    const auto table = importTable(dump);

    ASSERT_EQ(table.count("vskrnu.dll"), 1u) << dump;
    std::set<unsigned> numbers;
    for (const Import& import : table.at("vskrnu.dll")) {
        EXPECT_TRUE(import.byNumber) << "imported by name: " << import.name;
        EXPECT_EQ(import.name, "<none>");
        numbers.insert(import.number);
    }
    EXPECT_EQ(numbers, (std::set<unsigned>{135, 137, 183, 184, 185, 187, 216, 1402}));

    // The C runtime and KERNEL32 may be used; the C++ and GCC runtimes are linked in.
    for (const auto& [dll, imports] : table) {
        EXPECT_TRUE(dll == "vskrnu.dll" || dll == "msvcrt.dll" || dll == "kernel32.dll") << "imports " << dll;
    }
}

TEST(Win32FilterTables, HasNoWritableDataOfItsOwn)
{
    // objdump -h: a line per section ("idx name size ..."), then its flags. Only the import
    // address table, which the loader fills in, may be written.
    const auto dump = textLines(objdump("-h"));
    ASSERT_FALSE(dump.empty());
    static const std::regex section(R"(\s*\d+ (\S+)\s+[0-9a-f]+ .*)");
    int sections = 0;
    for (std::size_t i = 0; i + 1 < dump.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(dump[i], m, section)) {
            continue;
        }
        ++sections;
        const std::string name = m[1];
        const std::string& flags = dump[i + 1];
        EXPECT_TRUE(name == ".idata" || flags.find("READONLY") != std::string::npos)
            << "writable section " << name << ":" << flags;
    }
    EXPECT_GT(sections, 0);
}

} // namespace
