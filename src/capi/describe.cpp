#include "capi/describe.hpp"

#include "capi/status.hpp"
#include "decoder/recognise.hpp"
#include "host/memory_host.hpp"

namespace qrb::capi {

namespace {

// Recognition reads nothing but the header and delivers no rows.
class HeaderHost final : public MemoryHost {
public:
    explicit HeaderHost(std::span<const std::uint8_t> file) : MemoryHost(file, 0, 0) {}
    void deliverRow(const std::uint8_t*, std::uint32_t, std::int32_t) override {}
};

} // namespace

qrb_status readInfo(std::span<const std::uint8_t> file, qrb_info& info)
{
    info = qrb_info{};
    if (file.size() < kHeaderSize) {
        info.recognition = QRB_TOO_SHORT;
        return QRB_HEADER_INCOMPLETE;
    }
    HeaderHost host(file);
    FileHeader header;
    if (!recogniseFile(host, MemoryHost::kFileHandle, header)) {
        info.recognition = QRB_NOT_RECOGNISED;
        return QRB_NOT_QRB;
    }
    info.recognition = QRB_RECOGNISED;
    info.width = header.width;
    info.height = header.height;
    info.orientation = header.flags.orientationCode();
    info.one_is_black = header.flags.oneIsBlack() ? 1 : 0;
    info.mode_word = header.modeWord.value;
    info.synthesis_flags = header.modeWord.hasSynthesisFlags() ? 1 : 0;
    info.narrow_runs = header.flags.narrowRuns() ? 1 : 0;
    info.file_bytes = file.size();
    info.coded_bytes = file.size() - kHeaderSize;
    const double pixels = double(info.width) * double(info.height);
    info.bits_per_pixel = pixels > 0 ? double(info.coded_bytes) * 8.0 / pixels : 0.0;
    return QRB_OK;
}

} // namespace qrb::capi

extern "C" {

qrb_recognition qrb_recognise(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr && size != 0) {
        return QRB_NOT_RECOGNISED;
    }
    if (size < qrb::kHeaderSize) {
        return qrb::mayStartQrbHeader({bytes, size}) ? QRB_TOO_SHORT : QRB_NOT_RECOGNISED;
    }
    return qrb::isQrbHeader(std::span<const std::uint8_t, qrb::kHeaderSize>(bytes, qrb::kHeaderSize))
               ? QRB_RECOGNISED
               : QRB_NOT_RECOGNISED;
}

qrb_status qrb_describe(const uint8_t* file, size_t size, qrb_info* info)
{
    if (info == nullptr || (file == nullptr && size != 0)) {
        return QRB_BAD_ARGUMENT;
    }
    *info = qrb_info{};
    return qrb::capi::guarded([&] { return qrb::capi::readInfo({file, size}, *info); });
}

const char* qrb_orientation_text(uint32_t orientation)
{
    switch (orientation) {
    case qrb::kOrientationTopLeft:
        return "stored top-down";
    case qrb::kOrientationDefault:
        return "stored bottom-up";
    default:
        return "not an orientation code";
    }
}

} // extern "C"
