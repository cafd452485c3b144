#include "capi/describe.hpp"
#include "capi/status.hpp"
#include "decoder/load.hpp"
#include "format/header.hpp"
#include "host/memory_host.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace qrb::capi {

namespace {

constexpr unsigned kKnownFlags = QRB_DECODE_CODED_ORDER | QRB_DECODE_BLACK_IS_ONE;

// Hands rows to the caller's handler, turning their values first when asked. When the
// handler says stop, the destination's height becomes the rows delivered so far: the load
// then ends as it does at the last row and releases everything.
class RowHandlerHost final : public MemoryHost {
public:
    RowHandlerHost(std::span<const std::uint8_t> file, const qrb_info& info, bool invert, qrb_row_handler onRow,
                   void* context)
        : MemoryHost(file, static_cast<std::int32_t>(info.height), info.height), info_(info),
          rowBytes_((info.width + 7) / 8), inverted_(invert ? rowBytes_ : 0), onRow_(onRow), context_(context),
          height_(static_cast<std::int32_t>(info.height))
    {
    }

    std::int32_t imageHeight() override { return height_; }

    void deliverRow(const std::uint8_t* row, std::uint32_t, std::int32_t index) override
    {
        if (!inverted_.empty()) {
            std::transform(row, row + rowBytes_, inverted_.begin(), [](std::uint8_t b) {
                return static_cast<std::uint8_t>(~b);
            });
            row = inverted_.data();
        }
        const auto coded = static_cast<std::uint32_t>(index);
        const qrb_row handed{coded, uprightRow(info_, coded), row, rowBytes_};
        if (onRow_(context_, &handed) == 0) {
            height_ = index + 1;
            stopped_ = true;
        }
    }

    bool stopped() const { return stopped_; }

private:
    const qrb_info& info_;
    std::size_t rowBytes_;
    std::vector<std::uint8_t> inverted_;  // the row with its values turned, when asked for
    qrb_row_handler onRow_;
    void* context_;
    std::int32_t height_;
    bool stopped_ = false;
};

// Rebuilds the rows in the caller's buffer, each at its place in the order asked for, so
// that no row is copied; only a row repeated after an early end is copied into its place.
class BufferHost final : public MemoryHost {
public:
    BufferHost(std::span<const std::uint8_t> file, const qrb_info& info, std::uint8_t* pixels, std::size_t stride,
               bool upright)
        : MemoryHost(file, static_cast<std::int32_t>(info.height), info.height), info_(info), pixels_(pixels),
          stride_(stride), rowBytes_((info.width + 7) / 8), upright_(upright)
    {
    }

    std::uint8_t* rowPlace(std::int32_t index) override
    {
        if (index < 0 || static_cast<std::uint32_t>(index) >= info_.height || rowBytes_ == 0) {
            return nullptr;
        }
        const auto coded = static_cast<std::uint32_t>(index);
        return pixels_ + std::size_t{upright_ ? uprightRow(info_, coded) : coded} * stride_;
    }

    void deliverRow(const std::uint8_t* row, std::uint32_t, std::int32_t index) override
    {
        std::uint8_t* place = rowPlace(index);
        if (place != nullptr && place != row) {
            std::copy(row, row + rowBytes_, place);
        }
    }

private:
    const qrb_info& info_;
    std::uint8_t* pixels_;
    std::size_t stride_;
    std::size_t rowBytes_;
    bool upright_;
};

struct Layout {
    std::size_t rowBytes = 0;
    std::size_t stride = 0;
    std::size_t bytes = 0;
};

// The buffer a decode needs, every size checked where it is made. QRB_OK, or why not.
qrb_status layoutOf(const qrb_info& info, std::size_t stride, Layout& layout)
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

bool reservedClear(const qrb_decode_options& options)
{
    return options.reserved0 == 0 && std::all_of(std::begin(options.reserved), std::end(options.reserved),
                                                 [](std::uint32_t word) { return word == 0; });
}

// The caller's options, or the defaults; QRB_OK, or why they are refused.
qrb_status optionsOf(const qrb_decode_options* given, qrb_decode_options& options)
{
    if (given == nullptr) {
        qrb_decode_defaults(&options);
        return QRB_OK;
    }
    options = *given;
    if ((options.flags & ~kKnownFlags) != 0) {
        return QRB_BAD_ARGUMENT;
    }
    return reservedClear(options) ? QRB_OK : QRB_BAD_OPTIONS;
}

// Reads the header and applies the options' limit; fills what the result knows so far.
qrb_status admit(std::span<const std::uint8_t> file, const qrb_decode_options& options, qrb_info& info,
                 qrb_decode_result& result)
{
    if (file.data() == nullptr && !file.empty()) {
        return QRB_BAD_ARGUMENT;
    }
    if (const qrb_status status = readInfo(file, info); status != QRB_OK) {
        return status;
    }
    result.rows_expected = info.height;
    result.coded_bytes = info.coded_bytes;
    if (options.max_pixels != 0 && std::uint64_t{info.width} * info.height > options.max_pixels) {
        return QRB_TOO_LARGE;
    }
    return QRB_OK;
}

// The load's outcome as a status, with the rows and the coded bytes it read: what the
// reader was handed less what its buffer had not reached.
qrb_status finish(const LoadReport& report, const MemoryHost& host, qrb_decode_result& result)
{
    result.rows_delivered = static_cast<std::uint32_t>(report.rowsDelivered);
    result.rows_decoded = static_cast<std::uint32_t>(report.rowsDecoded);
    const std::size_t reached = host.readerPosition() - static_cast<std::size_t>(report.bytesNotReached);
    result.coded_bytes_read = reached > kHeaderSize ? reached - kHeaderSize : 0;
    switch (report.result) {
    case LoadResult::Done:
        return report.dataEnded ? QRB_TRUNCATED : QRB_OK;
    case LoadResult::InvalidMode:
        return QRB_INVALID_DATA;
    case LoadResult::NoMemory:
        return QRB_NO_MEMORY;
    case LoadResult::HeaderIncomplete:
        return QRB_HEADER_INCOMPLETE;
    }
    return QRB_INTERNAL_ERROR;
}

LoadReport load(MemoryHost& host, const qrb_info& info)
{
    return loadImage(host, MemoryHost::kFileHandle, loadGeometry(info.width, paddedBytesPerLine(info.width)));
}

bool overlaps(const std::uint8_t* a, std::size_t aBytes, const std::uint8_t* b, std::size_t bBytes)
{
    const auto from = [](const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
    return aBytes != 0 && bBytes != 0 && from(a) < from(b) + bBytes && from(b) < from(a) + aBytes;
}

qrb_status decodeInto(std::span<const std::uint8_t> file, std::uint8_t* pixels, std::size_t stride,
                      std::size_t capacity, const qrb_decode_options& options, qrb_decode_result& result)
{
    qrb_info info;
    if (const qrb_status status = admit(file, options, info, result); status != QRB_OK) {
        return pixels == nullptr ? QRB_BAD_ARGUMENT : status;
    }
    Layout layout;
    if (const qrb_status status = layoutOf(info, stride, layout); status != QRB_OK) {
        return status;
    }
    if (pixels == nullptr && layout.bytes != 0) {
        return QRB_BAD_ARGUMENT;  // an image of no bytes (width 0) needs no buffer
    }
    if (capacity < layout.bytes) {
        return QRB_BUFFER_TOO_SMALL;
    }
    if (overlaps(pixels, layout.bytes, file.data(), file.size())) {
        return QRB_BAD_ARGUMENT;  // the rows would overwrite the data they are decoded from
    }
    const bool upright = (options.flags & QRB_DECODE_CODED_ORDER) == 0;
    BufferHost host(file, info, pixels, layout.stride, upright);
    const qrb_status status = finish(load(host, info), host, result);

    // The delivered rows are one block, and the rows never delivered the rest: the last
    // coded rows, which stand at the top of an upright page stored bottom-up.
    const std::uint32_t delivered = result.rows_delivered;
    const std::uint32_t missing = info.height - delivered;
    const bool bottomUp = upright && info.orientation == kOrientationDefault;
    const std::uint32_t firstDelivered = bottomUp ? missing : 0;
    const std::uint32_t firstMissing = bottomUp ? 0 : delivered;
    const bool blackIsOne = (options.flags & QRB_DECODE_BLACK_IS_ONE) != 0;
    const auto rowAt = [&](std::uint32_t y) { return pixels + std::size_t{y} * layout.stride; };
    if (blackIsOne && info.one_is_black == 0) {
        for (std::uint32_t y = firstDelivered; y < firstDelivered + delivered; ++y) {
            std::transform(rowAt(y), rowAt(y) + layout.rowBytes, rowAt(y),
                           [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
        }
    }
    const auto white = static_cast<std::uint8_t>(blackIsOne || info.one_is_black != 0 ? 0x00 : 0xFF);
    for (std::uint32_t y = firstMissing; y < firstMissing + missing; ++y) {
        std::fill_n(rowAt(y), layout.rowBytes, white);
    }
    // Bits past the width belong to no pixel: keep them clear.
    if ((info.width & 7) != 0) {
        const auto lastMask = static_cast<std::uint8_t>(0xFF << (8 - (info.width & 7)));
        for (std::uint32_t y = 0; y < info.height; ++y) {
            rowAt(y)[layout.rowBytes - 1] &= lastMask;
        }
    }
    return status;
}

qrb_status decodeRows(std::span<const std::uint8_t> file, const qrb_decode_options& options, qrb_row_handler onRow,
                      void* context, qrb_decode_result& result)
{
    if (onRow == nullptr) {
        return QRB_BAD_ARGUMENT;
    }
    qrb_info info;
    if (const qrb_status status = admit(file, options, info, result); status != QRB_OK) {
        return status;
    }
    const bool invert = (options.flags & QRB_DECODE_BLACK_IS_ONE) != 0 && info.one_is_black == 0;
    RowHandlerHost host(file, info, invert, onRow, context);
    const qrb_status status = finish(load(host, info), host, result);
    return host.stopped() && status != QRB_NO_MEMORY ? QRB_STOPPED : status;
}

// Runs one decode call: the result cleared, the options read, the body guarded, and the
// status and the suspect-page rule written to the result.
template <typename Body>
qrb_status decodeCall(const qrb_decode_options* given, qrb_decode_result* result, Body&& body)
{
    qrb_decode_result local{};
    qrb_decode_result& out = result != nullptr ? *result : local;
    out = qrb_decode_result{};
    qrb_decode_options options;
    qrb_status status = optionsOf(given, options);
    if (status == QRB_OK) {
        status = guarded([&] { return body(options, out); });
    }
    out.status = status;
    out.suspect = status == QRB_OK && out.coded_bytes - out.coded_bytes_read > QRB_SUSPECT_UNREAD_BYTES ? 1 : 0;
    return status;
}

} // namespace

} // namespace qrb::capi

extern "C" {

void qrb_decode_defaults(qrb_decode_options* options)
{
    if (options != nullptr) {
        *options = qrb_decode_options{};
        options->max_pixels = QRB_DEFAULT_MAX_PIXELS;
    }
}

qrb_status qrb_decode_size(const uint8_t* file, size_t size, size_t stride, const qrb_decode_options* options,
                           size_t* used_stride, size_t* bytes)
{
    return qrb::capi::decodeCall(options, nullptr, [&](const qrb_decode_options& checked, qrb_decode_result& out) {
        qrb_info info;
        if (const qrb_status status = qrb::capi::admit({file, size}, checked, info, out); status != QRB_OK) {
            return status;
        }
        qrb::capi::Layout layout;
        if (const qrb_status status = qrb::capi::layoutOf(info, stride, layout); status != QRB_OK) {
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
                      const qrb_decode_options* options, qrb_decode_result* result)
{
    return qrb::capi::decodeCall(options, result, [&](const qrb_decode_options& checked, qrb_decode_result& out) {
        return qrb::capi::decodeInto({file, size}, pixels, stride, capacity, checked, out);
    });
}

qrb_status qrb_decode_rows(const uint8_t* file, size_t size, const qrb_decode_options* options,
                           qrb_row_handler on_row, void* context, qrb_decode_result* result)
{
    return qrb::capi::decodeCall(options, result, [&](const qrb_decode_options& checked, qrb_decode_result& out) {
        return qrb::capi::decodeRows({file, size}, checked, on_row, context, out);
    });
}

} // extern "C"
