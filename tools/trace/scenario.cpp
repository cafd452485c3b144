#include "trace/scenario.hpp"

#include <cerrno>
#include <cstdlib>

namespace qrb::trace {

namespace {

bool parseNumber(const std::string& text, int base, std::int64_t low, std::int64_t high, std::int64_t& out)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

std::optional<Scenario> parseScenario(const std::vector<std::string>& args, std::string& error)
{
    Scenario scenario;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--info-only") {
            scenario.infoOnly = true;
            continue;
        }
        if (option == "--force-load") {
            scenario.forceLoad = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = "option " + option + " needs a value";
            return std::nullopt;
        }
        const std::string& text = args[++i];
        std::int64_t value = 0;
        auto number = [&](int base, std::int64_t low, std::int64_t high) {
            if (!parseNumber(text, base, low, high, value)) {
                error = "bad value for " + option + ": " + text;
                return false;
            }
            return true;
        };
        constexpr std::int64_t kU32 = 0xFFFFFFFF;
        if (option == "--desc-width" && number(10, 0, kU32)) {
            scenario.descWidth = static_cast<std::uint32_t>(value);
        } else if (option == "--desc-height" && number(10, INT32_MIN, INT32_MAX)) {
            scenario.descHeight = static_cast<std::int32_t>(value);
        } else if (option == "--bytes-per-line" && number(10, 0, kU32)) {
            scenario.bytesPerLine = static_cast<std::uint32_t>(value);
        } else if (option == "--info-height" && number(10, 0, kU32)) {
            scenario.infoHeight = static_cast<std::uint32_t>(value);
        } else if (option == "--fail-alloc" && number(10, 1, kU32)) {
            scenario.failAlloc = static_cast<std::uint32_t>(value);
        } else if (option == "--read-chunk" && number(10, 1, kU32)) {
            scenario.readChunk = static_cast<std::uint32_t>(value);
        } else if (option == "--word40" && number(16, 0, kU32)) {
            scenario.word40 = static_cast<std::uint32_t>(value);
        } else if (option == "--user" && number(16, 0, kU32)) {
            scenario.user = static_cast<std::uint32_t>(value);
        } else {
            if (error.empty()) {
                error = "unknown option " + option;
            }
            return std::nullopt;
        }
    }
    return scenario;
}

} // namespace qrb::trace
