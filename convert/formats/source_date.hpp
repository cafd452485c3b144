#pragma once
// SOURCE_DATE_EPOCH, the reproducible-builds convention for the time a file says it was
// made: seconds since 1970-01-01 00:00 UTC, in decimal.

#include "qrbconv/error.hpp"

#include <cstdint>
#include <optional>

namespace qrbconv {

// The variable's value (nullptr when unset): nothing when unset or empty, an Invalid failure
// when it is not a whole number of seconds from 0 to the year 9999.
Result<std::optional<std::int64_t>> sourceDateEpoch(const char* value);

} // namespace qrbconv

namespace qrbconv {

// When an output says it was made: SOURCE_DATE_EPOCH when set, else now; seconds since 1970.
Result<std::int64_t> madeTime();

} // namespace qrbconv
