#include "qrbconv/format_io.hpp"

#include "formats/pdf_document.hpp"
#include "formats/whole_file.hpp"
#include "qrbconv/pbm_format.hpp"
#include "qrbconv/png_format.hpp"
#include "qrbconv/tiff_format.hpp"

namespace qrbconv {

namespace {

const FormatIo kFormats[] = {
    {ImageFormat::Png, [](const CodedPage& page, const std::string&) { return writePng(page); }, readPng, wholePng},
    {ImageFormat::Tiff, [](const CodedPage& page, const std::string&) { return writeTiff(page); }, readTiff,
     wholeTiff},
    {ImageFormat::Pbm,
     [](const CodedPage& page, const std::string&) { return Result<std::vector<std::uint8_t>>(writePbm(page)); },
     readPbm, wholePbm},
    {ImageFormat::Pdf, writePdfPage, nullptr, wholePdf},
};

} // namespace

std::span<const FormatIo> formatIoTable() { return kFormats; }

const FormatIo& ioOf(ImageFormat format)
{
    for (const auto& row : kFormats) {
        if (row.format == format) {
            return row;
        }
    }
    return kFormats[0];
}

} // namespace qrbconv
