#include "qrb/decode.hpp"

#include "api/file_bytes.hpp"
#include "decoder/load.hpp"
#include "format/header.hpp"
#include "host/memory_host.hpp"
#include "qrb/info.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace qrb {

namespace {

// Hands rows to a RowHandler. When the handler says stop, or throws, the destination's
// height becomes the rows delivered so far: the load then ends as it does at the last
// row and releases everything, and the exception is thrown again only after that.
class RowHandlerHost final : public MemoryHost {
public:
    RowHandlerHost(std::span<const std::uint8_t> file, const FileInfo& info, const RowHandler& onRow,
                   PixelValues values)
        : MemoryHost(file, static_cast<std::int32_t>(info.height), info.height), onRow_(onRow), info_(info),
          rowBytes_((info.width + 7) / 8),
          inverted_(values == PixelValues::BlackIsOne && !info.oneIsBlack ? rowBytes_ : 0)
    {
    }

    std::int32_t imageHeight() override
    {
        return stopAt_ ? *stopAt_ : static_cast<std::int32_t>(info_.height);
    }

    void deliverRow(const std::uint8_t* row, std::uint32_t, std::int32_t index) override
    {
        if (!inverted_.empty()) {
            std::transform(row, row + rowBytes_, inverted_.begin(), [](std::uint8_t b) {
                return static_cast<std::uint8_t>(~b);
            });
            row = inverted_.data();
        }
        const auto coded = static_cast<std::uint32_t>(index);
        bool goOn = false;
        try {
            goOn = onRow_(DecodedRow{coded, info_.uprightRow(coded), {row, rowBytes_}});
        } catch (...) {
            thrown_ = std::current_exception();
        }
        if (!goOn) {
            stopAt_ = index + 1;
        }
    }

    bool stopped() const { return stopAt_.has_value(); }
    void rethrow() const
    {
        if (thrown_) {
            std::rethrow_exception(thrown_);
        }
    }

private:
    const RowHandler& onRow_;
    const FileInfo& info_;
    std::size_t rowBytes_;
    std::vector<std::uint8_t> inverted_;  // the row with its values turned, when asked for
    std::optional<std::int32_t> stopAt_;
    std::exception_ptr thrown_;
};

DecodeResult resultOf(const LoadReport& report, std::uint32_t height)
{
    DecodeResult result;
    result.rowsExpected = height;
    result.rowsDelivered = static_cast<std::uint32_t>(report.rowsDelivered);
    result.rowsDecoded = static_cast<std::uint32_t>(report.rowsDecoded);
    switch (report.result) {
    case LoadResult::Done:
        result.status = report.dataEnded ? DecodeStatus::Truncated : DecodeStatus::Complete;
        break;
    case LoadResult::InvalidMode:
        result.status = DecodeStatus::InvalidData;
        break;
    case LoadResult::NoMemory:
        result.status = DecodeStatus::NoMemory;
        break;
    case LoadResult::HeaderIncomplete:
        result.status = DecodeStatus::HeaderIncomplete;
        break;
    }
    return result;
}

DecodeResult refusal(DecodeStatus status, std::uint32_t rowsExpected = 0)
{
    DecodeResult result;
    result.status = status;
    result.rowsExpected = rowsExpected;
    return result;
}

DecodeStatus statusOf(Recognition recognition)
{
    switch (recognition) {
    case Recognition::TooShort:
        return DecodeStatus::HeaderIncomplete;
    case Recognition::CannotRead:
        return DecodeStatus::CannotRead;
    case Recognition::Qrb:
    case Recognition::NotQrb:
        break;
    }
    return DecodeStatus::NotQrb;
}

// Sizes `image` for the file, reusing the caller's storage only when it is that of such
// an image.
void fitBitmap(Bitmap& image, const FileInfo& info)
{
    const std::uint32_t stride = (info.width + 7) / 8;
    if (image.width != info.width || image.height != info.height || image.stride != stride ||
        image.bits.size() != std::size_t{stride} * info.height) {
        image = Bitmap(info.width, info.height);
    }
}

} // namespace

const char* statusText(DecodeStatus status)
{
    switch (status) {
    case DecodeStatus::Complete:
        return "complete";
    case DecodeStatus::Truncated:
        return "coded data end early";
    case DecodeStatus::InvalidData:
        return "invalid coded data";
    case DecodeStatus::NoMemory:
        return "out of memory";
    case DecodeStatus::HeaderIncomplete:
        return "shorter than a QRB header";
    case DecodeStatus::NotQrb:
        return "not a QRB file";
    case DecodeStatus::CannotRead:
        return "cannot be read";
    case DecodeStatus::TooLarge:
        return "more pixels than allowed";
    case DecodeStatus::Stopped:
        return "stopped by the row handler";
    }
    return "unknown";
}

DecodeResult decodeRows(std::span<const std::uint8_t> file, const RowHandler& onRow, PixelValues values)
{
    const Description described = describe(file);
    if (!described) {
        return refusal(statusOf(described.recognition));
    }
    const FileInfo& info = *described;
    RowHandlerHost host(file, info, onRow, values);
    const LoadReport report =
        loadImage(host, MemoryHost::kFileHandle, loadGeometry(info.width, paddedBytesPerLine(info.width)));
    host.rethrow();
    DecodeResult result = resultOf(report, info.height);
    const std::size_t reached = host.readerPosition() - static_cast<std::size_t>(report.bytesNotReached);
    result.codedBytes = file.size() > kHeaderSize ? file.size() - kHeaderSize : 0;
    result.codedBytesRead = reached > kHeaderSize ? reached - kHeaderSize : 0;
    if (host.stopped() && result.status != DecodeStatus::NoMemory) {
        result.status = DecodeStatus::Stopped;
    }
    return result;
}

DecodeResult decode(std::span<const std::uint8_t> file, Bitmap& image, const DecodeOptions& options)
{
    const Description described = describe(file);
    if (!described) {
        return refusal(statusOf(described.recognition));
    }
    const FileInfo& info = *described;
    if (options.maxPixels != 0 && std::uint64_t{info.width} * info.height > options.maxPixels) {
        return refusal(DecodeStatus::TooLarge, info.height);
    }
    fitBitmap(image, info);
    const bool upright = options.order == RowOrder::Upright;
    const DecodeResult result = decodeRows(
        file,
        [&](const DecodedRow& row) {
            std::copy(row.bits.begin(), row.bits.end(), image.row(upright ? row.uprightIndex : row.index).begin());
            return true;
        },
        options.values);

    // Rows never delivered are white: the last coded rows, which stand at the top of an
    // upright page stored bottom-up.
    const bool blackIsOne = options.values == PixelValues::BlackIsOne || info.oneIsBlack;
    const auto white = static_cast<std::uint8_t>(blackIsOne ? 0x00 : 0xFF);
    const std::uint32_t missing = info.height - result.rowsDelivered;
    const std::uint32_t firstMissing = upright && info.storedBottomUp() ? 0 : result.rowsDelivered;
    const auto stride = static_cast<std::ptrdiff_t>(image.stride);
    std::fill(image.bits.begin() + firstMissing * stride, image.bits.begin() + (firstMissing + missing) * stride,
              white);
    // Bits past the width belong to no pixel: keep them clear.
    if ((image.width & 7) != 0) {
        const auto lastMask = static_cast<std::uint8_t>(0xFF << (8 - (image.width & 7)));
        for (std::uint32_t y = 0; y < image.height; ++y) {
            image.row(y).back() &= lastMask;
        }
    }
    return result;
}

DecodeResult decodeFile(const std::filesystem::path& path, Bitmap& image, const DecodeOptions& options)
{
    const FileBytes file = readFileBytes(path);
    if (file.error) {
        DecodeResult result = refusal(DecodeStatus::CannotRead);
        result.error = file.error;
        return result;
    }
    return decode(file.bytes, image, options);
}

} // namespace qrb
