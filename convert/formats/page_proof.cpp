#include "qrbconv/page_proof.hpp"

#include "qrbconv/format_io.hpp"
#include "qrbconv/tiff_format.hpp"
#include "qrbconv/tiff_memory_file.hpp"

#include <jbig2.h>
#include <png.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace qrbconv {

namespace {

struct CloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

Failure mismatch(const std::string& name, const std::string& why)
{
    return {ErrorKind::Internal, name, "internal error: the output read back " + why + "; nothing written"};
}

// Whether row `y` of `got` holds the same pixels as `want`'s row, the bits past the
// width aside.
bool sameRow(std::span<const std::uint8_t> got, std::span<const std::uint8_t> want, std::uint32_t width, bool invert)
{
    const std::size_t whole = width / 8;
    for (std::size_t i = 0; i < whole; ++i) {
        if (got[i] != static_cast<std::uint8_t>(invert ? ~want[i] : want[i])) {
            return false;
        }
    }
    if ((width & 7) == 0) {
        return true;
    }
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - (width & 7)));
    const auto wanted = static_cast<std::uint8_t>(invert ? ~want[whole] : want[whole]);
    return ((got[whole] ^ wanted) & mask) == 0;
}

// What libpng reads from and reports to; plain data, so that a longjmp out of libpng
// skips no destructor.
struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->size - source->at < length) {
        png_error(png, "the file ends early");
    }
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

void ignoreWarning(png_structp, png_const_charp) {}

// The PNG read by libpng a row at a time (one row in memory, whatever the page's size):
// 1-bit greyscale of the page's size, each row the page's with 1 as white. The row at
// which it differs, or the failure's place as a negative number; 0 when it matches.
long firstPngMismatch(std::span<const std::uint8_t> file, const CodedPage& page, std::uint8_t* row, std::uint8_t* want)
{
    const qrb::Bitmap& pixels = page.pixels;
    PngSource source{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    if (png == nullptr) {
        return -1;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        return -2;
    }
    png_set_read_fn(png, &source, readBytes);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != pixels.width || png_get_image_height(png, info) != pixels.height ||
        png_get_bit_depth(png, info) != 1 || png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return -3;
    }
    long differs = 0;
    for (std::uint32_t y = 0; y < pixels.height && differs == 0; ++y) {
        png_read_row(png, row, nullptr);
        copyRow(pixels.row(y), pixels.width, page.oneIsBlack, want);
        if (std::memcmp(row, want, pixels.width / 8) != 0 ||
            ((pixels.width & 7) != 0 &&
             ((row[pixels.width / 8] ^ want[pixels.width / 8]) & (0xFF << (8 - (pixels.width & 7)))) != 0)) {
            differs = static_cast<long>(y) + 1;
        }
    }
    if (differs == 0) {
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return differs;
}

Outcome provePng(std::span<const std::uint8_t> file, const CodedPage& page, const std::string& name)
{
    std::vector<std::uint8_t> row(page.pixels.stride + 1);
    std::vector<std::uint8_t> want(page.pixels.stride + 1);
    const long found = firstPngMismatch(file, page, row.data(), want.data());
    if (found > 0) {
        return mismatch(name, "differs from the page at row " + std::to_string(found - 1));
    }
    if (found < 0) {
        return mismatch(name, "cannot be read by libpng as the 1-bit page written");
    }
    return std::nullopt;
}

// The TIFF read by libtiff a row at a time: the page's size and each stored row the
// page's values as coded, in the order written (the Orientation tag says which is the top).
Outcome proveTiff(std::span<const std::uint8_t> bytes, const CodedPage& page, const std::string& name)
{
    const qrb::Bitmap& pixels = page.pixels;
    TiffMemoryFile file;
    file.input = bytes;
    TiffHandle reader(openTiffMemory(file, "r"));
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!reader || TIFFGetField(reader.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(reader.get(), TIFFTAG_IMAGELENGTH, &height) != 1 || width != pixels.width ||
        height != pixels.height) {
        return mismatch(name, "cannot be read by libtiff (as TIFF or as G4) as the page written");
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(reader.get())) + 1);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        if (TIFFReadScanline(reader.get(), row.data(), y, 0) < 0) {
            return mismatch(name, "by libtiff ends at row " + std::to_string(y));
        }
        if (!sameRow(row, pixels.row(y), pixels.width, false)) {
            return mismatch(name, "differs from the page at row " + std::to_string(y));
        }
    }
    return std::nullopt;
}

// A PDF page's image: its stream undecoded, and whether its filter is JBIG2's (else G4's).
struct PdfImageStream {
    std::vector<std::uint8_t> data;
    bool jbig2 = false;
};

// The first page's first image stream, undecoded.
Result<PdfImageStream> pdfImageStream(std::span<const std::uint8_t> file, const std::string& name)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile(name.c_str(), reinterpret_cast<const char*>(file.data()), file.size());
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (pages.size() != 1) {
            return mismatch(name, "has " + std::to_string(pages.size()) + " pages, not 1");
        }
        const auto images = pages.front().getImages();
        if (images.size() != 1) {
            return mismatch(name, "has " + std::to_string(images.size()) + " images on its page, not 1");
        }
        QPDFObjectHandle image = images.begin()->second;
        auto raw = image.getRawStreamData();
        QPDFObjectHandle filter = image.getDict().getKey("/Filter");
        return PdfImageStream{std::vector<std::uint8_t>(raw->getBuffer(), raw->getBuffer() + raw->getSize()),
                              filter.isName() && filter.getName() == "/JBIG2Decode"};
    } catch (const std::exception& error) {
        return mismatch(name, std::string("cannot be read as PDF (") + error.what() + ")");
    }
}

struct FreeJbig2 {
    void operator()(Jbig2Ctx* context) const { jbig2_ctx_free(context); }
};

// jbig2dec's messages: whether any was fatal.
void noteJbig2Error(void* fatal, const char*, Jbig2Severity severity, std::uint32_t)
{
    if (severity == JBIG2_SEVERITY_FATAL) {
        *static_cast<bool*>(fatal) = true;
    }
}

// The page jbig2dec decoded against the page's values; JBIG2's 1 is black.
Outcome compareJbig2Page(const Jbig2Image& image, const CodedPage& page, const std::string& name)
{
    const qrb::Bitmap& pixels = page.pixels;
    if (image.width != pixels.width || image.height != pixels.height) {
        return mismatch(name, "is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                                  " pixels for jbig2dec");
    }
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        const std::span<const std::uint8_t> row(image.data + std::size_t{y} * image.stride, image.stride);
        if (!sameRow(row, pixels.row(y), pixels.width, !page.oneIsBlack)) {
            return mismatch(name, "differs from the page at row " + std::to_string(y) + " for jbig2dec");
        }
    }
    return std::nullopt;
}

} // namespace

Outcome proveJbig2Stream(std::span<const std::uint8_t> stream, const CodedPage& page, const std::string& name)
{
    bool fatal = false;
    std::unique_ptr<Jbig2Ctx, FreeJbig2> decoder(
        jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, noteJbig2Error, &fatal));
    if (!decoder) {
        return mismatch(name, "could not be decoded: jbig2dec cannot start");
    }
    if (jbig2_data_in(decoder.get(), stream.data(), stream.size()) < 0 || jbig2_complete_page(decoder.get()) < 0 ||
        fatal) {
        return mismatch(name, "cannot be decoded by jbig2dec");
    }
    Jbig2Image* image = jbig2_page_out(decoder.get());
    if (image == nullptr) {
        return mismatch(name, "has no page for jbig2dec");
    }
    Outcome compared = compareJbig2Page(*image, page, name);
    jbig2_release_page(decoder.get(), image);
    return compared;
}

Outcome proveG4Strip(std::span<const std::uint8_t> strip, const CodedPage& page, const std::string& name)
{
    const qrb::Bitmap& pixels = page.pixels;
    // The strip in a TIFF envelope of its own, which libtiff's G4 decoder then reads.
    TiffMemoryFile envelope;
    {
        TiffHandle writer(openTiffMemory(envelope, "w"));
        if (!writer) {
            return mismatch(name, "could not be wrapped for decoding");
        }
        if (!writeTiffG4Page(writer.get(), {pixels.width, pixels.height}, strip, std::nullopt)) {
            return mismatch(name, "could not be wrapped for decoding");
        }
    }
    return proveTiff(envelope.output, page, name);
}

Outcome proveImage(ImageFormat format, std::span<const std::uint8_t> file, const CodedPage& page,
                   const std::string& name)
{
    if (format == ImageFormat::Pdf) {
        auto stream = pdfImageStream(file, name);
        if (!stream.ok()) {
            return stream.failure();
        }
        const PdfImageStream& image = stream.value();
        return image.jbig2 ? proveJbig2Stream(image.data, page, name) : proveG4Strip(image.data, page, name);
    }
    if (format == ImageFormat::Png) {
        return provePng(file, page, name);
    }
    if (format == ImageFormat::Tiff) {
        return proveTiff(file, page, name);
    }
    auto back = ioOf(format).read(file, name);
    if (!back.ok() || !back.value().black) {
        return mismatch(name, "cannot be read as " + std::string(nameOf(format)) +
                                  (back.ok() ? "" : " (" + back.failure().message() + ")"));
    }
    const qrb::Bitmap& black = *back.value().black;
    const qrb::Bitmap& pixels = page.pixels;
    if (black.width != pixels.width || black.height != pixels.height) {
        return mismatch(name, "is " + std::to_string(black.width) + " x " + std::to_string(black.height) + " pixels");
    }
    // PBM's reader gives black as 1.
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        if (!sameRow(black.row(y), pixels.row(y), pixels.width, !page.oneIsBlack)) {
            return mismatch(name, "differs from the page at row " + std::to_string(y));
        }
    }
    return std::nullopt;
}

} // namespace qrbconv
