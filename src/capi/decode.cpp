#include "capi/status.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

struct Layout {
    std::size_t rowBytes = 0;
    std::size_t stride = 0;
    std::size_t bytes = 0;
};

// The buffer a decode needs, every size checked where it is made. QRB_OK, or why not.
qrb_status layoutOf(const qrb::FileInfo& info, std::size_t stride, Layout& layout)
{
    layout.rowBytes = (std::size_t{info.width} + 7) / 8;
    layout.stride = stride == 0 ? layout.rowBytes : stride;
    if (layout.stride < layout.rowBytes) {
        return QRB_BAD_ARGUMENT;
    }
    if (info.height != 0 && layout.stride > std::numeric_limits<std::size_t>::max() / info.height) {
        return QRB_BUFFER_TOO_SMALL;  // more than this address space holds
    }
    layout.bytes = layout.stride * info.height;
    return QRB_OK;
}

qrb_status describeForDecode(const std::uint8_t* file, std::size_t size, qrb::FileInfo& info)
{
    if (file == nullptr && size != 0) {
        return QRB_BAD_ARGUMENT;
    }
    const qrb::Description described = qrb::describe({file, size});
    if (!described) {
        return qrb::capi::statusOf(described.recognition);
    }
    info = *described;
    return QRB_OK;
}

qrb_status decodeInto(const std::uint8_t* file, std::size_t size, std::uint8_t* pixels, std::size_t stride,
                      std::size_t capacity, unsigned flags, qrb_decode_result& result)
{
    constexpr unsigned kKnownFlags = QRB_DECODE_CODED_ORDER | QRB_DECODE_BLACK_IS_ONE;
    if (pixels == nullptr || (flags & ~kKnownFlags) != 0) {
        return QRB_BAD_ARGUMENT;
    }
    qrb::FileInfo info;
    if (const qrb_status status = describeForDecode(file, size, info); status != QRB_OK) {
        return status;
    }
    result.rows_expected = info.height;
    Layout layout;
    if (const qrb_status status = layoutOf(info, stride, layout); status != QRB_OK) {
        return status;
    }
    if (capacity < layout.bytes) {
        return QRB_BUFFER_TOO_SMALL;
    }

    // Every row starts white, so the rows never delivered stay so.
    const bool blackIsOne = (flags & QRB_DECODE_BLACK_IS_ONE) != 0;
    const bool oneIsBlack = blackIsOne || info.oneIsBlack;
    const auto white = static_cast<std::uint8_t>(oneIsBlack ? 0x00 : 0xFF);
    for (std::uint32_t y = 0; y < info.height; ++y) {
        std::fill_n(pixels + y * layout.stride, layout.rowBytes, white);
    }
    const bool upright = (flags & QRB_DECODE_CODED_ORDER) == 0;
    const qrb::DecodeResult decoded = qrb::decodeRows(
        {file, size},
        [&](const qrb::DecodedRow& row) {
            const std::uint32_t y = upright ? row.uprightIndex : row.index;
            std::copy(row.bits.begin(), row.bits.end(), pixels + y * layout.stride);
            return true;
        },
        blackIsOne ? qrb::PixelValues::BlackIsOne : qrb::PixelValues::AsCoded);

    // Bits past the width belong to no pixel: keep them clear.
    if ((info.width & 7) != 0) {
        const auto lastMask = static_cast<std::uint8_t>(0xFF << (8 - (info.width & 7)));
        for (std::uint32_t y = 0; y < info.height; ++y) {
            pixels[y * layout.stride + layout.rowBytes - 1] &= lastMask;
        }
    }
    result.rows_decoded = decoded.rowsDecoded;
    result.rows_delivered = decoded.rowsDelivered;
    return qrb::capi::statusOf(decoded.status);
}

} // namespace

extern "C" {

qrb_status qrb_decode_size(const uint8_t* file, size_t size, size_t stride, size_t* used_stride, size_t* bytes)
{
    return qrb::capi::guarded([&] {
        qrb::FileInfo info;
        if (const qrb_status status = describeForDecode(file, size, info); status != QRB_OK) {
            return status;
        }
        Layout layout;
        if (const qrb_status status = layoutOf(info, stride, layout); status != QRB_OK) {
            return status;
        }
        if (used_stride != nullptr) {
            *used_stride = layout.stride;
        }
        if (bytes != nullptr) {
            *bytes = layout.bytes;
        }
        return QRB_OK;
    });
}

qrb_status qrb_decode(const uint8_t* file, size_t size, uint8_t* pixels, size_t stride, size_t capacity,
                      unsigned flags, qrb_decode_result* result)
{
    qrb_decode_result local{};
    qrb_decode_result& out = result != nullptr ? *result : local;
    out = qrb_decode_result{};
    const qrb_status status =
        qrb::capi::guarded([&] { return decodeInto(file, size, pixels, stride, capacity, flags, out); });
    out.status = status;
    return status;
}

} // extern "C"
