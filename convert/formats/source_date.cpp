#include "formats/source_date.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qrbconv {

Result<std::optional<std::int64_t>> sourceDateEpoch(const char* value)
{
    if (value == nullptr || *value == '\0') {
        return std::optional<std::int64_t>();
    }
    // 9999-12-31 23:59:59 UTC: a PDF date has four digits of year.
    constexpr std::int64_t kLast = 253402300799;
    std::int64_t seconds = 0;
    const char* end = value + std::strlen(value);
    const auto [stop, error] = std::from_chars(value, end, seconds);
    if (error != std::errc() || stop != end || seconds < 0 || seconds > kLast) {
        return Failure{ErrorKind::Invalid, {},
                       std::string("SOURCE_DATE_EPOCH: not a number of seconds since 1970: ") + value};
    }
    return std::optional<std::int64_t>(seconds);
}

} // namespace qrbconv

namespace qrbconv {

Result<std::int64_t> madeTime()
{
    auto epoch = sourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
    if (!epoch.ok()) {
        return epoch.failure();
    }
    return epoch.value() ? *epoch.value() : static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace qrbconv
