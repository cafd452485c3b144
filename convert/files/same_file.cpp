#include "qrbconv/same_file.hpp"

#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qrbconv {

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// Links are followed: writing through a link replaces the file it names. An input "-" is
// what standard input was opened on, when that is a file (`< page.pbm`).
bool identify(const std::string& path, FileIdentity& identity, bool input)
{
    struct stat status {};
    const int got = path == "-" ? (input ? ::fstat(STDIN_FILENO, &status) : -1) : ::stat(path.c_str(), &status);
    if (got != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    identity = {status.st_dev, status.st_ino};
    return true;
}

} // namespace

Outcome refuseOutputsOverInputs(std::span<const std::string> inputs, std::span<const std::string> outputs)
{
    std::map<FileIdentity, std::string> sources;
    for (const auto& input : inputs) {
        if (FileIdentity identity; identify(input, identity, true)) {
            sources.emplace(identity, input == "-" ? std::string("standard input") : input);
        }
    }
    for (const auto& output : outputs) {
        FileIdentity target;
        if (!identify(output, target, false)) {
            continue;
        }
        if (const auto source = sources.find(target); source != sources.end()) {
            const std::string what =
                source->second == output ? "is also an input" : "is the same file as the input " + source->second;
            return Failure{ErrorKind::Invalid, {}, "the output " + output + " " + what +
                                                  "; writing it would destroy the input, so nothing was written"};
        }
    }
    return std::nullopt;
}

} // namespace qrbconv
