#include "qrbconv/bilevel.hpp"

#include "qrb/limits.hpp"

namespace qrbconv {

namespace {

constexpr std::uint64_t kLargestSide = qrb::kMaxSide;
// Grey images are held at a byte per pixel; 256 Mpx is far past any page.
constexpr std::uint64_t kLargestGreyPixels = std::uint64_t{1} << 28;

} // namespace

Outcome refuseSize(std::uint64_t width, std::uint64_t height, const std::string& name)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width < 1 || height < 1) {
        return Failure{ErrorKind::Refused, name, "empty image (" + size + "), nothing to encode"};
    }
    if (width > kLargestSide || height > kLargestSide) {
        return Failure{ErrorKind::Refused,
                       name, size + " is too large: a QRB image has sides of at most 65,535 pixels"};
    }
    if (width * height > kLargestGreyPixels) {
        return Failure{ErrorKind::Refused, name, std::to_string(width) + " x " + std::to_string(height) +
                                                " pixels is too large to read (at most 268 Mpx)"};
    }
    return std::nullopt;
}

std::optional<qrb::Bitmap> pureBlackAndWhite(const GreyImage& grey)
{
    for (const std::uint8_t level : grey.levels) {
        if (level != 0 && level != 255) {
            return std::nullopt;
        }
    }
    return applyThreshold(grey, 128);
}

qrb::Bitmap applyThreshold(const GreyImage& grey, unsigned threshold)
{
    qrb::Bitmap black(grey.width, grey.height);
    for (std::uint32_t y = 0; y < grey.height; ++y) {
        const std::uint8_t* levels = grey.levels.data() + std::size_t{grey.width} * y;
        auto row = black.row(y);
        for (std::uint32_t x = 0; x < grey.width; ++x) {
            if (levels[x] < threshold) {
                row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
            }
        }
    }
    return black;
}

Result<qrb::Bitmap> bilevelOf(SourceImage source, std::optional<unsigned> threshold, const std::string& name)
{
    if (source.black) {
        return std::move(*source.black);
    }
    if (threshold) {
        return applyThreshold(source.grey, *threshold);
    }
    return Failure{ErrorKind::Refused,
                   name, "not a bilevel image (it has grey or colour pixels); --threshold N makes levels below N black"};
}

} // namespace qrbconv
