#include "format/header.hpp"

#include <algorithm>

namespace qrb {

Palette paletteFor(FlagsByte flags)
{
    constexpr std::array<std::uint8_t, 4> black{0x00, 0x00, 0x00, 0x00};
    constexpr std::array<std::uint8_t, 4> white{0xFF, 0xFF, 0xFF, 0x00};
    const auto& first = flags.oneIsBlack() ? white : black;
    const auto& second = flags.oneIsBlack() ? black : white;
    Palette palette{};
    std::copy(first.begin(), first.end(), palette.begin());
    std::copy(second.begin(), second.end(), palette.begin() + 4);
    return palette;
}

bool isQrbHeader(std::span<const std::uint8_t, kHeaderSize> bytes)
{
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        return false;
    }
    if (bytes[kByte20Offset] != kHeaderByte20) {
        return false;
    }
    return !std::equal(kRefusedPrefix.begin(), kRefusedPrefix.end(), bytes.begin());
}

bool mayStartQrbHeader(std::span<const std::uint8_t> bytes)
{
    const std::size_t magic = std::min(bytes.size(), kMagic.size());
    if (!std::equal(kMagic.begin(), kMagic.begin() + static_cast<std::ptrdiff_t>(magic), bytes.begin())) {
        return false;
    }
    if (bytes.size() > kByte20Offset && bytes[kByte20Offset] != kHeaderByte20) {
        return false;
    }
    return bytes.size() < kRefusedPrefix.size() ||
           !std::equal(kRefusedPrefix.begin(), kRefusedPrefix.end(), bytes.begin());
}

FileHeader parseHeader(std::span<const std::uint8_t, kHeaderSize> bytes)
{
    auto le16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    };
    FileHeader header;
    header.width = le16(kWidthOffset);
    header.height = le16(kHeightOffset);
    header.flags.value = bytes[kFlagsOffset];
    header.modeWord.value = le16(kModeWordOffset);
    return header;
}

} // namespace qrb
