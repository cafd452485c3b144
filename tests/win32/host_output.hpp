#pragma once
// The output of the Win32 test host, split into its parts: the hook line, one trace per
// case, the life-cycle lines.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qrb::test {

struct HostOutput {
    std::vector<std::string> head;                // lines before the first case
    std::map<std::string, std::string> traces;   // case name -> its trace, '\n' after each line
    std::vector<std::string> lifecycle;          // the steps after the cases
    bool ended = false;                          // the closing "end" line was there
};

HostOutput parseHostOutput(const std::string& text);

// The output of the Wine run that the test fixture made; nothing when it is missing.
std::optional<HostOutput> readHostOutput(const std::filesystem::path& path);

} // namespace qrb::test
