#include "image_files.hpp"

#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <sstream>
#include <stdexcept>
#include <tiffio.h>

namespace qrbtool::test {

namespace {

struct PngReadSource {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
};

void readFromVector(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngReadSource*>(png_get_io_ptr(png));
    if (source->at + length > source->bytes->size()) {
        png_error(png, "PNG data end early");
    }
    std::memcpy(out, source->bytes->data() + source->at, length);
    source->at += length;
}

void appendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// Reads every row of the PNG; plain data only between setjmp and longjmp.
bool readPngRows(PngReadSource& source, PngFile& file, std::vector<std::uint8_t>& raw, std::size_t& rowBytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, readFromVector);
    png_read_info(png, info);
    file.width = png_get_image_width(png, info);
    file.height = png_get_image_height(png, info);
    file.bitDepth = png_get_bit_depth(png, info);
    file.colourType = png_get_color_type(png, info);
    png_uint_32 across = 0;
    png_uint_32 down = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &across, &down, &unit) != 0 && unit == PNG_RESOLUTION_METER && across == down) {
        file.pixelsPerMetre = across;
    }
    rowBytes = png_get_rowbytes(png, info);
    raw.resize(rowBytes * file.height);
    for (std::uint32_t y = 0; y < file.height; ++y) {
        png_read_row(png, raw.data() + rowBytes * y, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool writePng(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height, int bitDepth,
              std::vector<png_bytep>& rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendToVector, flushNothing);
    png_set_IHDR(png, info, width, height, bitDepth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void clearPadding(qrb::Bitmap& bitmap)
{
    if ((bitmap.width & 7) == 0) {
        return;
    }
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - (bitmap.width & 7)));
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        bitmap.row(y).back() &= mask;
    }
}

} // namespace

PngFile readPngFile(const std::vector<std::uint8_t>& bytes)
{
    PngReadSource source{&bytes, 0};
    PngFile file;
    std::vector<std::uint8_t> raw;
    std::size_t rowBytes = 0;
    if (!readPngRows(source, file, raw, rowBytes)) {
        throw std::runtime_error("libpng cannot read the PNG");
    }
    if (file.bitDepth == 1 && file.colourType == PNG_COLOR_TYPE_GRAY) {
        // Greyscale 0 is black.
        file.black = qrb::Bitmap(file.width, file.height);
        for (std::uint32_t y = 0; y < file.height; ++y) {
            for (std::uint32_t x = 0; x < file.width; ++x) {
                const int sample = (raw[rowBytes * y + x / 8] >> (7 - x % 8)) & 1;
                file.black.setPixel(x, y, sample == 0);
            }
        }
    }
    return file;
}

TiffFile readTiffFile(const std::filesystem::path& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        throw std::runtime_error("libtiff cannot open " + path.string());
    }
    TiffFile file;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &file.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &file.height);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &file.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &file.photometric);
    TIFFGetField(tiff, TIFFTAG_ORIENTATION, &file.orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &file.bitsPerSample);
    if (file.bitsPerSample == 1) {
        file.values = qrb::Bitmap(file.width, file.height);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
        for (std::uint32_t y = 0; y < file.height; ++y) {
            if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) {
                TIFFClose(tiff);
                throw std::runtime_error("libtiff cannot read row " + std::to_string(y));
            }
            std::memcpy(file.values.row(y).data(), row.data(), file.values.stride);
        }
        clearPadding(file.values);
    }
    file.pages = TIFFNumberOfDirectories(tiff);
    TIFFClose(tiff);
    return file;
}

qrb::Bitmap readPbmFile(const std::vector<std::uint8_t>& bytes)
{
    std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64)));
    std::string magic;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    header >> magic >> width >> height;
    if (magic != "P4" || !header) {
        throw std::runtime_error("not a P4 PBM");
    }
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    qrb::Bitmap black(width, height);
    if (bytes.size() != start + black.bits.size()) {
        throw std::runtime_error("PBM of the wrong length");
    }
    std::memcpy(black.bits.data(), bytes.data() + start, black.bits.size());
    return black;
}

qrb::Bitmap decodedBlack(const std::vector<std::uint8_t>& qrbFile, qrb::RowOrder order)
{
    qrb::Bitmap image;
    qrb::decode(qrbFile, image, {.order = order});
    const auto info = qrb::describe(qrbFile);
    if (!info) {
        throw std::runtime_error("not a QRB file");
    }
    return info->oneIsBlack ? image : inverted(image);
}

std::vector<std::uint8_t> pngOfGrey(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& levels)
{
    std::vector<std::uint8_t> copy = levels;
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = copy.data() + std::size_t{width} * y;
    }
    std::vector<std::uint8_t> out;
    if (!writePng(out, width, height, 8, rows)) {
        throw std::runtime_error("libpng cannot write");
    }
    return out;
}

std::vector<std::uint8_t> pngOfBilevel(const qrb::Bitmap& black)
{
    qrb::Bitmap samples = inverted(black);  // greyscale 1 is white
    std::vector<png_bytep> rows(samples.height);
    for (std::uint32_t y = 0; y < samples.height; ++y) {
        rows[y] = samples.row(y).data();
    }
    std::vector<std::uint8_t> out;
    if (!writePng(out, samples.width, samples.height, 1, rows)) {
        throw std::runtime_error("libpng cannot write");
    }
    return out;
}

void writeTiffGrey(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                   const std::vector<std::uint8_t>& levels, std::uint16_t orientation, std::uint16_t compression)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        throw std::runtime_error("libtiff cannot create " + path.string());
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<std::uint8_t> row(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(row.data(), levels.data() + std::size_t{y} * width, width);
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}

void writeTiffBilevel(const std::filesystem::path& path, const qrb::Bitmap& black, std::uint16_t photometric,
                      std::uint16_t orientation)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        throw std::runtime_error("libtiff cannot create " + path.string());
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, black.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, black.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    if (orientation != 0) {
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, black.height);
    const qrb::Bitmap values = photometric == PHOTOMETRIC_MINISWHITE ? black : inverted(black);
    std::vector<std::uint8_t> row(values.stride);
    for (std::uint32_t y = 0; y < values.height; ++y) {
        std::memcpy(row.data(), values.row(y).data(), values.stride);
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}

std::vector<std::uint8_t> pbmOf(const qrb::Bitmap& black)
{
    const std::string header = "P4\n" + std::to_string(black.width) + " " + std::to_string(black.height) + "\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), black.bits.begin(), black.bits.end());
    return out;
}

qrb::Bitmap upsideDown(const qrb::Bitmap& bitmap)
{
    qrb::Bitmap flipped = bitmap;
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        std::memcpy(flipped.row(y).data(), bitmap.row(bitmap.height - 1 - y).data(), bitmap.stride);
    }
    return flipped;
}

qrb::Bitmap inverted(const qrb::Bitmap& bitmap)
{
    qrb::Bitmap out = bitmap;
    for (auto& byte : out.bits) {
        byte = static_cast<std::uint8_t>(~byte);
    }
    clearPadding(out);
    return out;
}

std::uint64_t differingPixels(const qrb::Bitmap& a, const qrb::Bitmap& b)
{
    if (a.width != b.width || a.height != b.height) {
        throw std::runtime_error("bitmaps of different sizes");
    }
    std::uint64_t count = 0;
    for (std::uint32_t y = 0; y < a.height; ++y) {
        for (std::uint32_t x = 0; x < a.width; ++x) {
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

} // namespace qrbtool::test
