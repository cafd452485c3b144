#include "capi/status.hpp"

#include "qrb/version.hpp"

namespace qrb::capi {

qrb_status statusOf(DecodeStatus status)
{
    switch (status) {
    case DecodeStatus::Complete:
        return QRB_OK;
    case DecodeStatus::Truncated:
        return QRB_TRUNCATED;
    case DecodeStatus::InvalidData:
        return QRB_INVALID_DATA;
    case DecodeStatus::NoMemory:
        return QRB_NO_MEMORY;
    case DecodeStatus::HeaderIncomplete:
        return QRB_HEADER_INCOMPLETE;
    case DecodeStatus::NotQrb:
        return QRB_NOT_QRB;
    case DecodeStatus::CannotRead:
    case DecodeStatus::TooLarge:
    case DecodeStatus::Stopped:
        break;  // the C API reads no files, sets no pixel limit and never stops a decode
    }
    return QRB_INTERNAL_ERROR;
}

qrb_status statusOf(Recognition recognition)
{
    switch (recognition) {
    case Recognition::Qrb:
        return QRB_OK;
    case Recognition::TooShort:
        return QRB_HEADER_INCOMPLETE;
    case Recognition::NotQrb:
        return QRB_NOT_QRB;
    case Recognition::CannotRead:
        break;
    }
    return QRB_INTERNAL_ERROR;
}

qrb_status statusOf(EncodeStatus status)
{
    switch (status) {
    case EncodeStatus::Ok:
        return QRB_OK;
    case EncodeStatus::BadSize:
        return QRB_BAD_SIZE;
    case EncodeStatus::BadOptions:
        return QRB_BAD_OPTIONS;
    case EncodeStatus::Unexpressible:
        return QRB_UNEXPRESSIBLE;
    }
    return QRB_INTERNAL_ERROR;
}

} // namespace qrb::capi

extern "C" {

const char* qrb_status_text(qrb_status status)
{
    switch (status) {
    case QRB_OK:
        return "done";
    case QRB_TRUNCATED:
        return qrb::statusText(qrb::DecodeStatus::Truncated);
    case QRB_INVALID_DATA:
        return qrb::statusText(qrb::DecodeStatus::InvalidData);
    case QRB_NO_MEMORY:
        return qrb::statusText(qrb::DecodeStatus::NoMemory);
    case QRB_HEADER_INCOMPLETE:
        return qrb::statusText(qrb::DecodeStatus::HeaderIncomplete);
    case QRB_NOT_QRB:
        return qrb::statusText(qrb::DecodeStatus::NotQrb);
    case QRB_BAD_ARGUMENT:
        return "bad argument";
    case QRB_BUFFER_TOO_SMALL:
        return "buffer too small";
    case QRB_BAD_SIZE:
        return "width or height outside 1 to 65,535";
    case QRB_BAD_OPTIONS:
        return "bad encode options";
    case QRB_UNEXPRESSIBLE:
        return "a run too long for the format";
    case QRB_INTERNAL_ERROR:
        return "internal error";
    }
    return "unknown status";
}

const char* qrb_version(void)
{
    return qrb::kVersion;
}

} // extern "C"
