// The public decoding API on arbitrary bytes: decodeRows() to a handler and decode() into
// a bitmap, fresh, reused and mis-sized. Checked: the two agree on the outcome and on every row;
// rows reach the handler in order, each index once, as many bytes as the width needs;
// the status says what the counts say; rows never delivered are white and the bits past
// the width are clear.

#include "checking_host.hpp"
#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using namespace qrb;

// Larger images are only described: decoding them is the same work, only slower.
constexpr std::uint64_t kLargestDecodedPixels = std::uint64_t{1} << 22;

std::uint8_t lastByteMask(std::uint32_t width)
{
    return (width & 7) == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF00u >> (width & 7));
}

bool sameRow(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::uint32_t width)
{
    if (a.size() != b.size() || a.empty()) {
        return a.size() == b.size();
    }
    const std::size_t last = a.size() - 1;
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(last), b.begin()) &&
           ((a[last] ^ b[last]) & lastByteMask(width)) == 0;
}

void checkStatus(const DecodeResult& r, std::uint32_t height)
{
    QRB_FUZZ_CHECK(r.rowsExpected == height);
    QRB_FUZZ_CHECK(r.rowsDecoded <= r.rowsDelivered && r.rowsDelivered <= height);
    switch (r.status) {
    case DecodeStatus::Complete:
        QRB_FUZZ_CHECK(r.rowsDelivered == height);
        break;
    case DecodeStatus::Truncated:
        QRB_FUZZ_CHECK(r.rowsDelivered <= r.rowsDecoded + 1);
        break;
    case DecodeStatus::InvalidData:
        QRB_FUZZ_CHECK(r.rowsDelivered == r.rowsDecoded);
        break;
    default:
        fuzz::fail("a described file decodes as neither complete, truncated nor invalid", __FILE__, __LINE__);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    const Description info = describe(file);
    if (!info) {
        Bitmap image(3, 3, 0x5A);
        const DecodeResult r = decode(file, image);
        QRB_FUZZ_CHECK(r.status == (size < kHeaderSize ? DecodeStatus::HeaderIncomplete : DecodeStatus::NotQrb));
        QRB_FUZZ_CHECK(image == Bitmap(3, 3, 0x5A));
        QRB_FUZZ_CHECK(decodeRows(file, [](const DecodedRow&) {
                           fuzz::fail("a row from a refused file", __FILE__, __LINE__);
                           return false;
                       }).status == r.status);
        return 0;
    }
    const std::uint32_t width = info->width;
    const std::uint32_t height = info->height;
    if (std::uint64_t{width} * height > kLargestDecodedPixels) {
        return 0;
    }

    // Row by row.
    const std::size_t rowBytes = (std::size_t{width} + 7) / 8;
    std::vector<std::uint8_t> rows;
    std::uint32_t seen = 0;
    const DecodeResult streamed = decodeRows(file, [&](const DecodedRow& row) {
        QRB_FUZZ_CHECK(row.index == seen && row.index < height);
        QRB_FUZZ_CHECK(row.uprightIndex == info->uprightRow(row.index));
        QRB_FUZZ_CHECK(row.bits.size() == rowBytes);
        rows.insert(rows.end(), row.bits.begin(), row.bits.end());
        ++seen;
        return true;
    });
    checkStatus(streamed, height);
    QRB_FUZZ_CHECK(streamed.rowsDelivered == seen);

    // Into a bitmap, again into the same bitmap, and into one of the right width and height
    // whose storage does not fit them (fields set by hand), which must not be trusted; in
    // coded order, then upright, where coded row y stands at uprightRow(y).
    Bitmap image;
    for (int pass = 0; pass < 4; ++pass) {
        if (pass == 2) {
            image.stride = 0;
            image.bits.resize(image.bits.size() / 2);
        }
        const bool upright = pass == 3;
        const DecodeResult whole =
            decode(file, image, {.order = upright ? RowOrder::Upright : RowOrder::Coded});
        QRB_FUZZ_CHECK(whole.status == streamed.status && whole.rowsDecoded == streamed.rowsDecoded &&
                       whole.rowsDelivered == streamed.rowsDelivered);
        QRB_FUZZ_CHECK(image.width == width && image.height == height && image.stride == rowBytes);
        QRB_FUZZ_CHECK(image.bits.size() == rowBytes * height);
        const std::uint8_t white = info->oneIsBlack ? 0x00 : 0xFF;
        const std::vector<std::uint8_t> whiteRow(rowBytes, white);
        for (std::uint32_t y = 0; y < height; ++y) {
            const auto expected = y < seen ? std::span<const std::uint8_t>(rows.data() + y * rowBytes, rowBytes)
                                           : std::span<const std::uint8_t>(whiteRow);
            const std::uint32_t at = upright && height > 0 ? info->uprightRow(y) : y;
            QRB_FUZZ_CHECK(sameRow(image.row(at), expected, width));
            QRB_FUZZ_CHECK(rowBytes == 0 || (image.row(at).back() & ~lastByteMask(width)) == 0);
        }
        // Later passes reuse the bitmap: spoil it so that leftovers would show.
        std::fill(image.bits.begin(), image.bits.end(), 0xA5);
    }
    return 0;
}
