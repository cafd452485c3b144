#include "qrbconv/pixel_limit.hpp"

namespace qrbconv {

Outcome refuseOverPixelLimit(const qrb::FileInfo& info, std::uint64_t maxPixels, const std::string& name)
{
    const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
    if (maxPixels == 0 || pixels <= maxPixels) {
        return std::nullopt;
    }
    return Failure{ErrorKind::Refused, name, std::to_string(info.width) + " x " + std::to_string(info.height) +
                                            " pixels is more than --max-pixels allows (" + std::to_string(pixels) +
                                            " > " + std::to_string(maxPixels) + "); nothing decoded"};
}

std::uint64_t bitmapBytes(const qrb::FileInfo& info) { return (std::uint64_t{info.width} + 7) / 8 * info.height; }

} // namespace qrbconv
