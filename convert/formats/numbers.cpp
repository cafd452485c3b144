#include "qrbconv/numbers.hpp"

#include <charconv>
#include <system_error>

namespace qrbconv {

std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t low, std::uint64_t high)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> parseByteSize(std::string_view text)
{
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'K':
        case 'k':
            unit = std::uint64_t{1} << 10;
            break;
        case 'M':
        case 'm':
            unit = std::uint64_t{1} << 20;
            break;
        case 'G':
        case 'g':
            unit = std::uint64_t{1} << 30;
            break;
        default:
            break;
        }
        if (unit > 1) {
            text.remove_suffix(1);
        }
    }
    const auto count = parseUnsigned(text, 1, (std::uint64_t{1} << 50) / unit);
    if (!count) {
        return std::nullopt;
    }
    return *count * unit;
}

} // namespace qrbconv
