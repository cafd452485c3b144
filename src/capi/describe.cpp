#include "capi/status.hpp"

namespace {

qrb_status describeInto(const uint8_t* file, size_t size, qrb_info& info)
{
    const qrb::Description described = qrb::describe({file, size});
    switch (described.recognition) {
    case qrb::Recognition::Qrb:
        break;
    case qrb::Recognition::TooShort:
        info.recognition = QRB_TOO_SHORT;
        return QRB_HEADER_INCOMPLETE;
    case qrb::Recognition::NotQrb:
    case qrb::Recognition::CannotRead:
        info.recognition = QRB_NOT_RECOGNISED;
        return QRB_NOT_QRB;
    }
    const qrb::FileInfo& from = *described;
    info.recognition = QRB_RECOGNISED;
    info.width = from.width;
    info.height = from.height;
    info.orientation = from.orientation;
    info.one_is_black = from.oneIsBlack ? 1 : 0;
    info.mode_word = from.modeWord;
    info.synthesis_flags = from.synthesisFlags ? 1 : 0;
    info.narrow_runs = from.narrowRuns ? 1 : 0;
    info.file_bytes = from.fileBytes;
    info.coded_bytes = from.codedBytes;
    info.bits_per_pixel = from.bitsPerPixel();
    return QRB_OK;
}

} // namespace

extern "C" {

qrb_status qrb_describe(const uint8_t* file, size_t size, qrb_info* info)
{
    if (info == nullptr || (file == nullptr && size != 0)) {
        return QRB_BAD_ARGUMENT;
    }
    *info = qrb_info{};
    return qrb::capi::guarded([&] { return describeInto(file, size, *info); });
}

const char* qrb_orientation_text(uint32_t orientation)
{
    return qrb::orientationText(orientation);
}

} // extern "C"
