#include "qrbconv/page_image.hpp"

namespace qrbconv {

void copyRow(std::span<const std::uint8_t> row, std::uint32_t width, bool invert, std::uint8_t* out)
{
    const std::size_t bytes = (std::size_t{width} + 7) / 8;
    const auto flip = static_cast<std::uint8_t>(invert ? 0xFF : 0x00);
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] ^ flip);
    }
    if ((width & 7) != 0) {
        out[bytes - 1] = static_cast<std::uint8_t>(out[bytes - 1] & (0xFF << (8 - (width & 7))));
    }
}

} // namespace qrbconv
