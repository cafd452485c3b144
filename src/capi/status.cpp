#include "capi/status.hpp"

#include "qrb/version.h"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace qrb::capi {

namespace {

struct StatusWords {
    const char* name;
    const char* text;
};

// Every status's name and phrase, in the order of qrb_status: the one table every layer
// (C++, Python, JavaScript, the tools and the desktop loaders) reports them from.
constexpr std::array<StatusWords, QRB_STATUS_LAST + 1> kStatusWords{{
    {"OK", "done"},
    {"TRUNCATED", "coded data end early"},
    {"INVALID_DATA", "invalid coded data"},
    {"NO_MEMORY", "out of memory"},
    {"HEADER_INCOMPLETE", "shorter than a QRB header"},
    {"NOT_QRB", "not a QRB file"},
    {"BAD_ARGUMENT", "bad argument"},
    {"BUFFER_TOO_SMALL", "buffer too small"},
    {"BAD_SIZE", "width or height outside 1 to 65,535"},
    {"BAD_OPTIONS", "bad options"},
    {"UNEXPRESSIBLE", "a run too long for the format"},
    {"INTERNAL_ERROR", "internal error"},
    {"TOO_LARGE", "more pixels than allowed"},
    {"STOPPED", "stopped by the row handler"},
    {"CANNOT_READ", "cannot be read"},
}};

const StatusWords* wordsOf(qrb_status status)
{
    const auto index = static_cast<std::size_t>(status);
    return index < kStatusWords.size() ? &kStatusWords[index] : nullptr;
}

} // namespace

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
    const auto* words = qrb::capi::wordsOf(status);
    return words != nullptr ? words->text : "unknown status";
}

const char* qrb_status_name(qrb_status status)
{
    const auto* words = qrb::capi::wordsOf(status);
    return words != nullptr ? words->name : "UNKNOWN";
}

size_t qrb_result_text(const qrb_decode_result* result, char* text, size_t capacity)
{
    if (text == nullptr) {
        capacity = 0;
    }
    if (result == nullptr) {
        return static_cast<size_t>(std::snprintf(text, capacity, "%s", qrb_status_text(QRB_BAD_ARGUMENT)));
    }
    const auto status = static_cast<qrb_status>(result->status);
    int length = 0;
    if (status == QRB_OK && result->suspect != 0) {
        length = std::snprintf(text, capacity,
                               "suspect: decoded whole, but %" PRIu64 " of %" PRIu64
                               " bytes of coded data were left unread after its last row",
                               result->coded_bytes - result->coded_bytes_read, result->coded_bytes);
    } else if (status == QRB_TRUNCATED || status == QRB_INVALID_DATA) {
        length = std::snprintf(text, capacity, "%s: %" PRIu32 " of %" PRIu32 " rows recovered%s",
                               qrb_status_text(status), result->rows_decoded, result->rows_expected,
                               status == QRB_TRUNCATED ? ", the last perhaps in part" : "");
    } else {
        length = std::snprintf(text, capacity, "%s", qrb_status_text(status));
    }
    return length < 0 ? 0 : static_cast<size_t>(length);
}

const char* qrb_version(void)
{
    return QRB_VERSION_STRING;
}

} // extern "C"
