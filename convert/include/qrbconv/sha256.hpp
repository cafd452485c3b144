#pragma once
// The SHA-256 of a file's bytes, through OpenSSL, for the checksum lists archives keep: a
// QRB file has no checksum of its own.

#include <cstdint>
#include <span>
#include <string>

namespace qrbconv {

// 64 lower-case hexadecimal digits.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

} // namespace qrbconv
