#include "host_output.hpp"

#include <fstream>
#include <sstream>

namespace qrb::test {

HostOutput parseHostOutput(const std::string& text)
{
    HostOutput output;
    std::string* trace = nullptr;
    bool inLifecycle = false;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (output.ended) {
            output.ended = false;  // something after "end": the output is not whole
            break;
        }
        if (line.rfind("case ", 0) == 0 && !inLifecycle) {
            trace = &output.traces[line.substr(5)];
        } else if (line == "lifecycle") {
            inLifecycle = true;
            trace = nullptr;
        } else if (line == "end") {
            output.ended = true;
        } else if (inLifecycle) {
            output.lifecycle.push_back(line);
        } else if (trace != nullptr) {
            *trace += line + '\n';
        } else {
            output.head.push_back(line);
        }
    }
    return output;
}

std::optional<HostOutput> readHostOutput(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseHostOutput(text.str());
}

} // namespace qrb::test
