#include "qrbconv/png_format.hpp"

#include "qrbconv/bilevel.hpp"

#include <csetjmp>
#include <cstdio>
#include <new>
#include <png.h>

namespace qrbconv {

namespace {

// Where libpng's writer and its error handler report to; plain data, so that a longjmp out
// of libpng skips no destructor.
struct PngSink {
    std::vector<std::uint8_t>* bytes;
    char error[200];
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    // No exception may cross libpng's C frames.
    try {
        sink->bytes->insert(sink->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void flushNothing(png_structp) {}

void onError(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->error, sizeof sink->error, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The rows in `rows` (already in PNG's sense: 1 = white) written as a 1-bit greyscale PNG.
// False with sink.error set when libpng refuses.
bool writeRows(PngSink& sink, std::uint32_t width, std::uint32_t height, std::uint32_t dpi, png_bytepp rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
    if (png == nullptr) {
        std::snprintf(sink.error, sizeof sink.error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        std::snprintf(sink.error, sizeof sink.error, "out of memory");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, appendBytes, flushNothing);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (dpi != 0) {
        // pHYs counts pixels per metre.
        const auto perMetre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

Result<std::vector<std::uint8_t>> writePng(const CodedPage& page)
{
    const qrb::Bitmap& pixels = page.pixels;
    // PNG greyscale has 0 black and 1 white: the coded values when 0 is black, inverted
    // when 1 is.
    std::vector<std::uint8_t> copy(std::size_t{pixels.stride} * pixels.height);
    std::vector<png_bytep> rows(pixels.height);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        rows[y] = copy.data() + std::size_t{pixels.stride} * y;
        copyRow(pixels.row(y), pixels.width, page.oneIsBlack, rows[y]);
    }
    std::vector<std::uint8_t> bytes;
    PngSink sink{&bytes, {}};
    if (!writeRows(sink, pixels.width, pixels.height, page.dpi, rows.data())) {
        return Failure{ErrorKind::Internal, {}, std::string("PNG writer failed: ") + sink.error};
    }
    return bytes;
}

Result<SourceImage> readPng(std::span<const std::uint8_t> file, const std::string& name)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
        const std::string why = image.message;
        png_image_free(&image);
        // The signature made it a PNG file: a header that cannot be read is damage.
        return Failure{ErrorKind::Damaged, name, "damaged PNG file: its header cannot be read (libpng: " + why + ")"};
    }
    if (auto refused = refuseSize(image.width, image.height, name)) {
        png_image_free(&image);
        return *refused;
    }
    image.format = PNG_FORMAT_GRAY;
    SourceImage source;
    source.grey.width = image.width;
    source.grey.height = image.height;
    source.grey.levels.resize(PNG_IMAGE_SIZE(image));
    const png_color white{255, 255, 255};
    if (png_image_finish_read(&image, &white, source.grey.levels.data(), 0, nullptr) == 0) {
        // The header was read: what fails now is the image data.
        const std::string why = image.message;
        png_image_free(&image);
        return Failure{ErrorKind::Damaged, name, "damaged PNG data: " + why};
    }
    source.black = pureBlackAndWhite(source.grey);
    if (source.black) {
        source.grey = {};
    }
    return source;
}

} // namespace qrbconv
