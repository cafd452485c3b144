#include "host/case_list.hpp"

#include <fstream>
#include <sstream>

namespace qrb::win32 {

namespace {

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

bool isAbsolute(const std::string& path)
{
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 1 && path[1] == ':');
}

} // namespace

bool readCaseList(const std::string& path, std::vector<CaseLine>& cases, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open case list " + path;
        return false;
    }
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    int number = 0;
    for (std::string text; std::getline(in, text);) {
        ++number;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.empty() || text[0] == '#') {
            continue;
        }
        const auto fields = split(text, '\t');
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) {
            error = path + ":" + std::to_string(number) + ": needs a case name and a file";
            return false;
        }
        CaseLine line{fields[0], isAbsolute(fields[1]) ? fields[1] : folder + fields[1], {}};
        if (fields.size() > 2) {
            for (const auto& word : split(fields[2], ' ')) {
                if (!word.empty()) {
                    line.options.push_back(word);
                }
            }
        }
        cases.push_back(std::move(line));
    }
    return true;
}

} // namespace qrb::win32
