// The WIC codec's page on arbitrary bytes, as its frames use it: the stream read up to the
// read budget, the page decoded under the pixel limit, and rectangles copied out at
// strides into buffers of exactly the size the copy may write. Checked: the outcome says
// what the library's decode says; the copies write nothing past the rows they own and
// agree with the page pixel by pixel (WIC's 1 = white), the bits past a rectangle's width
// clear; copies outside the page or into too little room are refused unwritten.
//
// Input: four bytes that choose the rectangle and the stride, then the file.

#include "checking_host.hpp"
#include "page/copy_rect.hpp"
#include "page/decoded_page.hpp"
#include "page/page_limits.hpp"
#include "qrb/info.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace qrbwic;

// Larger pages are only described: decoding them is the same work, only slower.
constexpr std::uint64_t kLargestDecodedPixels = std::uint64_t{1} << 22;

int copiedPixel(const std::vector<std::uint8_t>& buffer, std::size_t rowStart, std::uint32_t x)
{
    return (buffer[rowStart + x / 8] >> (7 - x % 8)) & 1;
}

void checkCopy(const qrb::Bitmap& page, const PixelRect& rect, std::uint32_t extra)
{
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(rect.width) + 7) / 8;
    const std::uint32_t stride = rowBytes + extra;
    const std::size_t size = std::size_t{stride} * (static_cast<std::uint32_t>(rect.height) - 1) + rowBytes;
    constexpr std::uint8_t kUntouched = 0xA7;

    // One byte too few: refused, nothing written.
    std::vector<std::uint8_t> small(size - 1, kUntouched);
    QRB_FUZZ_CHECK(copyRect(page, rect, stride, static_cast<std::uint32_t>(small.size()), small.data()) ==
                   CopyOutcome::BufferTooSmall);
    QRB_FUZZ_CHECK(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == kUntouched; }));

    // Exactly enough: AddressSanitizer sees any write past it.
    std::vector<std::uint8_t> buffer(size, kUntouched);
    QRB_FUZZ_CHECK(copyRect(page, rect, stride, static_cast<std::uint32_t>(size), buffer.data()) ==
                   CopyOutcome::Copied);
    const auto lastMask = static_cast<std::uint8_t>((rect.width & 7) == 0 ? 0xFF : 0xFF00u >> (rect.width & 7));
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(rect.height); ++y) {
        const std::size_t start = std::size_t{y} * stride;
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(rect.width); ++x) {
            const int black =
                page.pixel(static_cast<std::uint32_t>(rect.x) + x, static_cast<std::uint32_t>(rect.y) + y);
            QRB_FUZZ_CHECK(copiedPixel(buffer, start, x) == 1 - black);
        }
        QRB_FUZZ_CHECK((buffer[start + rowBytes - 1] & ~lastMask) == 0);
        for (std::size_t i = start + rowBytes; i < std::min(size, start + stride); ++i) {
            QRB_FUZZ_CHECK(buffer[i] == kUntouched);
        }
    }
    QRB_FUZZ_CHECK(copyRect(page, rect, rowBytes - 1, static_cast<std::uint32_t>(size), buffer.data()) ==
                   CopyOutcome::StrideTooSmall);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) {
        return 0;
    }
    const std::uint8_t* choice = data;
    std::span<const std::uint8_t> file(data + 4, size - 4);

    const qrb::Description info = qrb::describe(file);
    if (info) {
        const std::uint64_t pixels = std::uint64_t{info->width} * info->height;
        if (pixels > kLargestDecodedPixels && pixels <= kMaxPixels) {
            return 0;
        }
        // What the decoder reads of the stream.
        file = file.first(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), readBudget(pixels))));
    }
    const DecodedPage page = decodePage(file);
    if (!info) {
        QRB_FUZZ_CHECK(page.outcome == PageOutcome::NotQrb && page.pixels.bits.empty());
        return 0;
    }
    if (std::uint64_t{info->width} * info->height > kMaxPixels) {
        QRB_FUZZ_CHECK(page.outcome == PageOutcome::TooLarge && page.pixels.bits.empty());
        return 0;
    }
    QRB_FUZZ_CHECK(page.outcome == PageOutcome::Whole || page.outcome == PageOutcome::Damaged);
    QRB_FUZZ_CHECK((page.outcome == PageOutcome::Whole) == (page.status == qrb::DecodeStatus::Complete));
    const qrb::Bitmap& pixels = page.pixels;
    QRB_FUZZ_CHECK(pixels.width == info->width && pixels.height == info->height);
    if (pixels.width == 0 || pixels.height == 0) {
        QRB_FUZZ_CHECK(copyRect(pixels, {0, 0, 1, 1}, 1, 1, nullptr) == CopyOutcome::OutsidePage);
        return 0;
    }

    // A rectangle inside the page chosen by the first bytes, and one reaching outside.
    const auto w = static_cast<std::int32_t>(pixels.width);
    const auto h = static_cast<std::int32_t>(pixels.height);
    const std::int32_t x = choice[0] % w;
    const std::int32_t y = choice[1] % h;
    const PixelRect inside{x, y, 1 + choice[2] % (w - x), 1 + choice[3] % (h - y)};
    checkCopy(pixels, inside, choice[3] & 7);
    checkCopy(pixels, {0, 0, w, h}, 0);
    std::uint8_t sentinel = 0xA7;
    QRB_FUZZ_CHECK(copyRect(pixels, {x, y, w - x + 1, 1}, 4096, 4096, &sentinel) == CopyOutcome::OutsidePage);
    QRB_FUZZ_CHECK(copyRect(pixels, {x, y, 1, h - y + 1}, 4096, 4096, &sentinel) == CopyOutcome::OutsidePage);
    QRB_FUZZ_CHECK(copyRect(pixels, {-1, y, 1, 1}, 4096, 4096, &sentinel) == CopyOutcome::OutsidePage);
    QRB_FUZZ_CHECK(sentinel == 0xA7);
    return 0;
}
