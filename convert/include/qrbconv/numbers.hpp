#pragma once
// Reading numbers from text without exceptions: header fields of image files and option
// values alike.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qrbconv {

// A whole decimal number (or hexadecimal after "0x") between `low` and `high`.
std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t low, std::uint64_t high);

// A number of bytes, at least 1, with an optional unit K, M or G (powers of 1,024).
std::optional<std::uint64_t> parseByteSize(std::string_view text);

} // namespace qrbconv
