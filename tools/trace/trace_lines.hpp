#pragma once
// The lines of a host-contract trace, formatted the same way by every host that prints
// one, so that traces of different builds compare line by line.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qrb::trace {

// FNV-1a 64 of a delivered row: the first min(bytesPerLine, ceil(width / 8)) bytes, with
// every bit at a pixel position >= width cleared first.
std::uint64_t rowDigest(const std::uint8_t* row, std::uint32_t bytesPerLine, std::uint32_t width);

std::string rowLine(std::int32_t index, std::uint32_t flags, std::uint32_t count, std::uint32_t user,
                    std::uint64_t digest);
std::string paletteLine(const std::uint8_t* palette, std::uint32_t word40);

// The record line after an accepted recognition, and how many bytes changed outside the
// listed fields; `before` is the record as it was before recognition.
std::string recordLine(const std::uint8_t* record);
std::size_t changedOutsideFields(const std::uint8_t* before, const std::uint8_t* after, std::size_t size);
std::size_t changedBytes(const std::uint8_t* before, const std::uint8_t* after, std::size_t size);

} // namespace qrb::trace
