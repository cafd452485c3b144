#include "qrb/decode.hpp"

#include "decoder/load.hpp"
#include "host/memory_host.hpp"
#include "qrb/info.hpp"

#include <algorithm>

namespace qrb {

namespace {

class RowHandlerHost final : public MemoryHost {
public:
    RowHandlerHost(std::span<const std::uint8_t> file, const FileInfo& info, const RowHandler& onRow)
        : MemoryHost(file, static_cast<std::int32_t>(info.height), info.height), onRow_(onRow),
          rowBytes_((info.width + 7) / 8)
    {
    }

    void deliverRow(const std::uint8_t* row, std::uint32_t, std::int32_t index) override
    {
        onRow_(static_cast<std::uint32_t>(index), {row, rowBytes_});
    }

private:
    const RowHandler& onRow_;
    std::size_t rowBytes_;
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

std::optional<DecodeResult> refuse(std::span<const std::uint8_t> file, std::optional<FileInfo>& info)
{
    info = describe(file);
    if (info) {
        return std::nullopt;
    }
    DecodeResult result;
    result.status = file.size() < kHeaderSize ? DecodeStatus::HeaderIncomplete : DecodeStatus::NotQrb;
    return result;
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
        return "header incomplete";
    case DecodeStatus::NotQrb:
        return "not a QRB file";
    }
    return "unknown";
}

DecodeResult decodeRows(std::span<const std::uint8_t> file, const RowHandler& onRow)
{
    std::optional<FileInfo> info;
    if (auto refused = refuse(file, info)) {
        return *refused;
    }
    RowHandlerHost host(file, *info, onRow);
    const LoadReport report =
        loadImage(host, MemoryHost::kFileHandle, loadGeometry(info->width, paddedBytesPerLine(info->width)));
    return resultOf(report, info->height);
}

DecodeResult decode(std::span<const std::uint8_t> file, Bitmap& image)
{
    std::optional<FileInfo> info;
    if (auto refused = refuse(file, info)) {
        image = Bitmap{};
        return *refused;
    }
    // The caller's bitmap is reused only when its storage is that of such an image.
    const std::uint32_t stride = (info->width + 7) / 8;
    if (image.width != info->width || image.height != info->height || image.stride != stride ||
        image.bits.size() != std::size_t{stride} * info->height) {
        image = Bitmap(info->width, info->height);
    }
    const DecodeResult result = decodeRows(file, [&](std::uint32_t index, std::span<const std::uint8_t> row) {
        std::copy(row.begin(), row.end(), image.row(index).begin());
    });
    // Rows never delivered are white.
    const auto white = static_cast<std::uint8_t>(info->oneIsBlack ? 0x00 : 0xFF);
    std::fill(image.bits.begin() + static_cast<std::ptrdiff_t>(std::size_t{result.rowsDelivered} * stride),
              image.bits.end(), white);
    // Bits past the width belong to no pixel: keep them clear.
    if ((image.width & 7) != 0) {
        const auto lastMask = static_cast<std::uint8_t>(0xFF << (8 - (image.width & 7)));
        for (std::uint32_t y = 0; y < image.height; ++y) {
            image.row(y).back() &= lastMask;
        }
    }
    return result;
}

} // namespace qrb
