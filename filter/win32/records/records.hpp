#pragma once
// The host's records that hold no pointers, as byte arrays at the offsets the host fixes.
// Little-endian 32-bit words throughout. The filter reads and writes only these fields.

#include "format/header.hpp"

#include <cstddef>
#include <cstdint>

namespace qrb {

inline std::uint32_t loadWord(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

inline void storeWord(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// What recognition fills in when it accepts a file.
namespace file_info {
inline constexpr std::size_t kFormat = 4;
inline constexpr std::size_t kWidth = 1032;
inline constexpr std::size_t kHeight = 1036;   // also read at every row during a load
inline constexpr std::size_t kBitsPerPixel = 1040;
inline constexpr std::size_t kImageSize = 1052;  // 64 bits: low word, then high word
inline constexpr std::size_t kCompression = 1060;  // 20 UTF-16 units
inline constexpr std::size_t kCompressionUnits = 20;
inline constexpr std::size_t kOrientation = 1100;
inline constexpr std::size_t kWord1104 = 1104;
inline constexpr std::size_t kWord1108 = 1108;
inline constexpr std::size_t kRecordSize = 1112;  // enough to hold every field above

inline constexpr std::uint32_t kFormatCode = 31;
inline constexpr char16_t kCompressionName[] = u"VESK Proprietary";
} // namespace file_info

// The destination image as the host describes it before a load.
namespace image_descriptor {
inline constexpr std::size_t kWidth = 12;
inline constexpr std::size_t kHeight = 16;  // signed
inline constexpr std::size_t kBytesPerLine = 24;
inline constexpr std::size_t kPaletteWord = 40;  // passed on to the palette service unchanged
inline constexpr std::size_t kOrientation = 48;  // written by the load
inline constexpr std::size_t kRecordSize = 52;
} // namespace image_descriptor

// Fills the FileInfoRecord fields for an accepted header; no other byte is touched, not
// even the compression name's units after its terminator.
void fillFileInfoRecord(std::uint8_t* record, const FileHeader& header);

} // namespace qrb
