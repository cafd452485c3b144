#include "g4_codec.hpp"

#include "qrbconv/tiff_memory_file.hpp"

#include <tiffio.h>

namespace qrb::bench {

std::vector<std::uint8_t> encodeG4(const Bitmap& page)
{
    qrbconv::TiffMemoryFile file;
    TIFF* tif = qrbconv::openTiffMemory(file, "w");
    if (tif == nullptr) {
        return {};
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
    std::vector<std::uint8_t> rows = page.bits;
    const tmsize_t written = TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(tif);
    if (written < 0 || !file.error.empty()) {
        return {};
    }
    return std::move(file.output);
}

bool decodeG4(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& rows)
{
    qrbconv::TiffMemoryFile file;
    file.input = bytes;
    file.mapped = true;
    TIFF* tif = qrbconv::openTiffMemory(file, "r");
    if (tif == nullptr) {
        return false;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const std::size_t size = std::size_t{(width + 7) / 8} * height;
    if (rows.size() != size) {
        rows.resize(size);
    }
    const tmsize_t got = TIFFReadEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(size));
    TIFFClose(tif);
    return got == static_cast<tmsize_t>(size) && file.error.empty();
}

} // namespace qrb::bench
