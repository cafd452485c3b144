#pragma once
// A list of cases, one a line, tab-separated: case name, input file, scenario options
// separated by spaces; further fields (expected trace, expected image) are ignored, so
// the conformance manifest is such a list. Relative paths are taken from the list's folder.

#include <string>
#include <vector>

namespace qrb::win32 {

struct CaseLine {
    std::string name;
    std::string file;
    std::vector<std::string> options;
};

// False, with `error` set, when the list cannot be read or a line has no file.
bool readCaseList(const std::string& path, std::vector<CaseLine>& cases, std::string& error);

} // namespace qrb::win32
