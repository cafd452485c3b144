#pragma once
// Reading and writing the images qrbtool exchanges, through libpng and libtiff directly, so
// that the tests check qrbtool against the libraries rather than against itself.

#include "qrb/bitmap.hpp"
#include "qrb/decode.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qrbtool::test {

// A PNG as libpng reads it, without transformations.
struct PngFile {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::uint32_t pixelsPerMetre = 0;  // pHYs, when in metres
    qrb::Bitmap black;  // 1 = black; filled for 1-bit greyscale only
};
PngFile readPngFile(const std::vector<std::uint8_t>& bytes);

// The first page of a TIFF as libtiff reads it.
struct TiffFile {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t compression = 0;
    std::uint16_t photometric = 0;
    std::uint16_t orientation = 0;  // 0 when the tag is absent
    std::uint16_t bitsPerSample = 0;
    int pages = 0;
    qrb::Bitmap values;  // the stored pixel values, for 1-bit pages
};
TiffFile readTiffFile(const std::filesystem::path& path);

// A P4 PBM, read by hand: the format is two lines of text and the rows.
qrb::Bitmap readPbmFile(const std::vector<std::uint8_t>& bytes);

// The image a QRB file holds, decoded by the library: 1 = black, upright unless asked.
qrb::Bitmap decodedBlack(const std::vector<std::uint8_t>& qrbFile, qrb::RowOrder order = qrb::RowOrder::Upright);

// Writers for the inputs of encode.
std::vector<std::uint8_t> pngOfGrey(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& levels);
std::vector<std::uint8_t> pngOfBilevel(const qrb::Bitmap& black);  // 1-bit greyscale
// The rows of `black` stored in order under the Orientation tag (0: no tag).
// Eight-bit grey levels (0 black, one byte a pixel, rows `width` apart) as one strip.
void writeTiffGrey(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                   const std::vector<std::uint8_t>& levels, std::uint16_t orientation, std::uint16_t compression);
void writeTiffBilevel(const std::filesystem::path& path, const qrb::Bitmap& black, std::uint16_t photometric,
                      std::uint16_t orientation);
std::vector<std::uint8_t> pbmOf(const qrb::Bitmap& black);

// The same bitmap with its rows in reverse order.
qrb::Bitmap upsideDown(const qrb::Bitmap& bitmap);
// The same bitmap with pixel values inverted (bits past the width left clear).
qrb::Bitmap inverted(const qrb::Bitmap& bitmap);
// Pixels that differ; the sizes must be equal.
std::uint64_t differingPixels(const qrb::Bitmap& a, const qrb::Bitmap& b);

} // namespace qrbtool::test
