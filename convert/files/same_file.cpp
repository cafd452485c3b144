#include "qrbconv/same_file.hpp"

#include <map>
#include <sys/stat.h>
#include <utility>

namespace qrbconv {

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// Links are followed: writing through a link replaces the file it names.
bool identify(const std::string& path, FileIdentity& identity)
{
    struct stat status {};
    if (path == "-" || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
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
        if (FileIdentity identity; identify(input, identity)) {
            sources.emplace(identity, input);
        }
    }
    for (const auto& output : outputs) {
        FileIdentity target;
        if (!identify(output, target)) {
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
