#pragma once
// What each format does, one row each: write a page, read an image (for encoding), and
// tell whether an existing file is a whole one for a page (--skip-existing).

#include "qrbconv/error.hpp"
#include "qrbconv/format.hpp"
#include "qrbconv/page_image.hpp"

#include "qrb/info.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrbconv {

struct FormatIo {
    ImageFormat format;
    // The page as a file of the format; `title` is a PDF's.
    Result<std::vector<std::uint8_t>> (*write)(const CodedPage& page, const std::string& title);
    // The image of a file of the format (`name` as messages show it); none for PDF.
    Result<SourceImage> (*read)(std::span<const std::uint8_t> file, const std::string& name);
    bool (*isWhole)(const std::vector<std::uint8_t>& file, const qrb::FileInfo& page);
};

std::span<const FormatIo> formatIoTable();
const FormatIo& ioOf(ImageFormat format);

} // namespace qrbconv
