#include "qrbconv/tiff_format.hpp"

#include "qrbconv/bilevel.hpp"
#include "qrbconv/tiff_memory_file.hpp"

#include "qrb/version.hpp"

#include <cstdio>
#include <ctime>
#include <memory>

namespace qrbconv {

namespace {

// The most one decoded strip or tile may take: a 268 Mpx grey page in one strip fits.
constexpr std::uint64_t kLargestStrileBytes = std::uint64_t{1} << 30;

struct CloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

// The signature made it a TIFF file: a first directory that cannot be read is damage.
Failure unreadable(const std::string& name, const TiffMemoryFile& file)
{
    return {ErrorKind::Damaged, name, "damaged TIFF file: its first directory cannot be read (libtiff: " +
                                     file.error + ")"};
}

Failure damaged(const std::string& name, const TiffMemoryFile& file)
{
    return {ErrorKind::Damaged, name, "damaged TIFF data: " + file.error};
}

// A bilevel page read row by row, turned upright: 1 = black for either photometric.
Result<SourceImage> readBilevel(TIFF* tiff, TiffMemoryFile& file, const std::string& name, std::uint32_t width,
                                std::uint32_t height, bool zeroIsBlack, bool bottomUp)
{
    SourceImage source;
    source.black = qrb::Bitmap(width, height);
    qrb::Bitmap& black = *source.black;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)) + black.stride);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0 || !file.error.empty()) {
            return damaged(name, file);
        }
        copyRow(row, width, zeroIsBlack, black.row(bottomUp ? height - 1 - y : y).data());
    }
    return source;
}

// Any other page, through libtiff's RGBA reader, as grey levels composited on white, turned
// upright by libtiff.
Result<SourceImage> readThroughRgba(TIFF* tiff, TiffMemoryFile& file, const std::string& name, std::uint32_t width,
                                    std::uint32_t height)
{
    char why[1024] = {};
    if (TIFFRGBAImageOK(tiff, why) == 0) {
        return Failure{ErrorKind::Refused, name, std::string("unsupported TIFF image: ") + why};
    }
    std::vector<std::uint32_t> raster(std::size_t{width} * height);
    // Stop at the first error: damaged data must not pass as an image.
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1) == 0 ||
        !file.error.empty()) {
        return damaged(name, file);
    }
    SourceImage source;
    source.grey.width = width;
    source.grey.height = height;
    source.grey.levels.resize(raster.size());
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t p = raster[i];
        // Colours come premultiplied by alpha; what alpha leaves out shows the white below.
        const std::uint32_t luma = (299 * TIFFGetR(p) + 587 * TIFFGetG(p) + 114 * TIFFGetB(p) + 500) / 1000;
        source.grey.levels[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, luma + 255 - TIFFGetA(p)));
    }
    source.black = pureBlackAndWhite(source.grey);
    if (source.black) {
        source.grey = {};
    }
    return source;
}

// Every strip (or tile) must have data inside the file, or the image is damaged; checked
// before anything is allocated for the pixels, which a few bytes can claim by the gigabyte.
Outcome checkStriles(TIFF* tiff, std::uint64_t fileBytes, const std::string& name)
{
    const std::uint32_t count = TIFFIsTiled(tiff) != 0 ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const char* what = TIFFIsTiled(tiff) != 0 ? "tile" : "strip";
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
        const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, i);
        if (bytes == 0 || offset > fileBytes || bytes > fileBytes - offset) {
            return Failure{ErrorKind::Damaged, name, std::string("damaged TIFF data: ") + what + " " + std::to_string(i + 1) +
                                                    " of " + std::to_string(count) +
                                                    " is missing or lies past the end of the file"};
        }
    }
    return std::nullopt;
}

} // namespace

namespace {

std::string tiffDateTime(std::int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm t{};
    ::gmtime_r(&time, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

void setPageTags(TIFF* t, const TiffCodedShape& page, std::optional<TiffPageNumber> number)
{
    const std::string software = std::string("qrbtool ") + qrb::kVersion;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // The values stay as coded; the photometric says which of them is black.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, page.oneIsBlack ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_ORIENTATION, page.orientation == 1 ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, page.height);
    TIFFSetField(t, TIFFTAG_SOFTWARE, software.c_str());
    if (!page.names.document.empty()) {
        TIFFSetField(t, TIFFTAG_DOCUMENTNAME, page.names.document.c_str());
    }
    if (!page.names.page.empty()) {
        TIFFSetField(t, TIFFTAG_PAGENAME, page.names.page.c_str());
    }
    if (page.names.made >= 0) {
        TIFFSetField(t, TIFFTAG_DATETIME, tiffDateTime(page.names.made).c_str());
    }
    if (page.dpi != 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(page.dpi));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(page.dpi));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (number) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(number->index),
                     static_cast<std::uint16_t>(number->count));
    }
}

} // namespace

bool writeTiffG4Page(TIFF* t, const TiffCodedShape& shape, std::span<const std::uint8_t> g4,
                     std::optional<TiffPageNumber> number)
{
    setPageTags(t, shape, number);
    std::vector<std::uint8_t> data(g4.begin(), g4.end());  // libtiff takes it unconst
    if (TIFFWriteRawStrip(t, 0, data.data(), static_cast<tmsize_t>(data.size())) < 0) {
        return false;
    }
    return TIFFWriteDirectory(t) != 0;
}

bool writeTiffPage(TIFF* t, const CodedPage& page, std::optional<TiffPageNumber> number)
{
    const qrb::Bitmap& pixels = page.pixels;
    setPageTags(t, {pixels.width, pixels.height, page.oneIsBlack, page.orientation, page.dpi, page.names}, number);
    std::vector<std::uint8_t> row(pixels.stride);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        copyRow(pixels.row(y), pixels.width, false, row.data());
        if (TIFFWriteScanline(t, row.data(), y, 0) < 0) {
            return false;
        }
    }
    return TIFFWriteDirectory(t) != 0;
}

Result<std::vector<std::uint8_t>> writeTiff(const CodedPage& page)
{
    TiffMemoryFile file;
    TiffHandle tiff(openTiffMemory(file, "w"));
    if (!tiff) {
        return Failure{ErrorKind::Internal, {}, "TIFF writer failed: " + file.error};
    }
    if (!writeTiffPage(tiff.get(), page, std::nullopt)) {
        return Failure{ErrorKind::Internal, {}, "TIFF writer failed: " + file.error};
    }
    tiff.reset();
    if (!file.error.empty()) {
        return Failure{ErrorKind::Internal, {}, "TIFF writer failed: " + file.error};
    }
    return std::move(file.output);
}

Result<SourceImage> readTiff(std::span<const std::uint8_t> bytes, const std::string& name)
{
    TiffMemoryFile file;
    file.input = bytes;
    TiffHandle tiff(openTiffMemory(file, "r"));
    if (!tiff) {
        return unreadable(name, file);
    }
    TIFF* t = tiff.get();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    if (auto refused = refuseSize(width, height, name)) {
        return *refused;
    }
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;  // also when the tag is absent
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation);
    // The page is read upright: rows top-down (1) or bottom-up (4); mirrored and turned
    // pages are refused rather than encoded the wrong way round.
    if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT) {
        return Failure{ErrorKind::Refused, name, "TIFF Orientation " + std::to_string(orientation) +
                                                " (mirrored or turned) is not supported; only 1 (top-left) and 4 "
                                                "(bottom-left) are"};
    }
    if (auto damage = checkStriles(t, bytes.size(), name)) {
        return *damage;
    }
    // A scheme libtiff cannot decode would only be found after the pixels are allocated.
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    if (TIFFIsCODECConfigured(compression) == 0) {
        return Failure{ErrorKind::Damaged,
                       name, "damaged TIFF data: compression scheme " + std::to_string(compression) + " is unknown"};
    }

    // libtiff decodes a whole strip (or tile) at once: a few header bytes can ask for
    // gigabytes there, with thousands of samples a pixel, say.
    const std::uint64_t strileBytes = TIFFIsTiled(t) != 0 ? TIFFTileSize64(t) : TIFFStripSize64(t);
    if (strileBytes > kLargestStrileBytes) {
        return Failure{ErrorKind::Refused, name, std::to_string(samplesPerPixel) + " samples of " +
                                                std::to_string(bitsPerSample) + " bits a pixel in " +
                                                std::to_string(strileBytes) + "-byte strips is too large to read"};
    }

    const bool bilevel = bitsPerSample == 1 && samplesPerPixel == 1 &&
                         (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    if (bilevel && TIFFIsTiled(t) == 0) {
        return readBilevel(t, file, name, width, height, photometric == PHOTOMETRIC_MINISBLACK,
                           orientation == ORIENTATION_BOTLEFT);
    }
    return readThroughRgba(t, file, name, width, height);
}

} // namespace qrbconv
