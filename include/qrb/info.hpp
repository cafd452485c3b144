#pragma once
// What a QRB file says about itself, read the way recognition reads it. Header-only, over
// the C API of qrb/qrb.h.

#include "qrb/detail/read_file.hpp"
#include "qrb/qrb.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace qrb {

// The header's orientation codes carry TIFF's Orientation values: with code 1 the first
// coded row is the top of the page, with code 4 it is the bottom (rows stored bottom-up,
// as in a Windows device-independent bitmap).
inline constexpr std::uint32_t kStoredTopDown = 1;
inline constexpr std::uint32_t kStoredBottomUp = 4;

// "stored top-down" for code 1, "stored bottom-up" for code 4.
inline const char* orientationText(std::uint32_t code)
{
    return qrb_orientation_text(code);
}

struct FileInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t orientation = kStoredBottomUp;  // orientation code: 1 or 4
    bool oneIsBlack = false;                      // which pixel value is black
    std::uint16_t modeWord = 0;
    bool synthesisFlags = false;  // row pairs start with a synthesis flag bit
    bool narrowRuns = false;      // run chunk 3 has a 3-bit escape (runs up to 4,095)
    std::uint64_t fileBytes = 0;
    std::uint64_t codedBytes = 0;  // bytes after the 24-byte header

    bool storedBottomUp() const { return orientation == kStoredBottomUp; }
    // Where coded row `codedRow` stands on the upright page, counted from the top.
    std::uint32_t uprightRow(std::uint32_t codedRow) const
    {
        return storedBottomUp() ? height - 1 - codedRow : codedRow;
    }

    // Coded bits per pixel of the image; 0 for an empty image.
    double bitsPerPixel() const
    {
        const double pixels = double(width) * double(height);
        return pixels > 0 ? double(codedBytes) * 8.0 / pixels : 0.0;
    }
};

enum class Recognition {
    Qrb,
    TooShort,    // fewer bytes than a 24-byte header
    NotQrb,      // a header, but not a QRB one
    CannotRead,  // describeFile() only: the file could not be read
};

// The C API's status for an outcome: QRB_OK, QRB_HEADER_INCOMPLETE, QRB_NOT_QRB or
// QRB_CANNOT_READ.
inline qrb_status statusOf(Recognition recognition)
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
    return QRB_CANNOT_READ;
}

// A short phrase for an outcome, such as "shorter than a QRB header": the library's words
// for its status.
inline const char* recognitionText(Recognition recognition)
{
    return recognition == Recognition::Qrb ? "a QRB file" : qrb_status_text(statusOf(recognition));
}

// The outcome of describing a file. Tests true when it is QRB; `*` and `->` then give its
// FileInfo.
struct Description {
    Recognition recognition = Recognition::NotQrb;
    FileInfo info;         // meaningful only for a QRB file
    std::error_code error;  // with CannotRead: why

    explicit operator bool() const { return recognition == Recognition::Qrb; }
    const FileInfo& operator*() const { return info; }
    const FileInfo* operator->() const { return &info; }
};

inline FileInfo fileInfoOf(const qrb_info& from)
{
    FileInfo info;
    info.width = from.width;
    info.height = from.height;
    info.orientation = from.orientation;
    info.oneIsBlack = from.one_is_black != 0;
    info.modeWord = static_cast<std::uint16_t>(from.mode_word);
    info.synthesisFlags = from.synthesis_flags != 0;
    info.narrowRuns = from.narrow_runs != 0;
    info.fileBytes = from.file_bytes;
    info.codedBytes = from.coded_bytes;
    return info;
}

inline Description describe(std::span<const std::uint8_t> file)
{
    Description described;
    qrb_info info;
    switch (qrb_describe(file.data(), file.size(), &info)) {
    case QRB_OK:
        described.recognition = Recognition::Qrb;
        described.info = fileInfoOf(info);
        break;
    case QRB_HEADER_INCOMPLETE:
        described.recognition = Recognition::TooShort;
        break;
    default:
        described.recognition = Recognition::NotQrb;
        break;
    }
    return described;
}

// Reads the file at `path` and describes it.
inline Description describeFile(const std::filesystem::path& path)
{
    const detail::FileBytes file = detail::readFileBytes(path);
    if (file.error) {
        Description described;
        described.recognition = Recognition::CannotRead;
        described.error = file.error;
        return described;
    }
    return describe(file.bytes);
}

} // namespace qrb
