// The ImageMagick 6 coder module: `convert page.qrb page.png`, `identify page.qrb` and
// every program on MagickCore read QRB pages through it. The page is decoded row by row
// into a two-colour image (index 0 black, 1 white), upright, 1 bit deep. A damaged file
// gives the rows recovered, white below, with a CorruptImageWarning that names the damage,
// as ImageMagick's own readers report a partial read; a file that is no page to show gives
// an error and no image. The header's size is held to the project's pixel limit, and to
// ImageMagick's resource limits by SetImageExtent, before any pixel memory is taken.
// It runs inside other people's programs: no exception leaves it.

#include <magick/MagickCore.h>

#include "damage_text.hpp"
#include "qrb/decode.hpp"
#include "qrb/info.hpp"
#include "qrb/limits.hpp"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr IndexPacket kBlack = 0;
constexpr IndexPacket kWhite = 1;

void report(ExceptionInfo* exception, ExceptionType severity, const std::string& reason, const ImageInfo* info)
{
    ThrowMagickException(exception, GetMagickModule(), severity, reason.c_str(), "`%s'", info->filename);
}

Image* fail(Image* image, ExceptionInfo* exception, ExceptionType severity, const std::string& reason,
            const ImageInfo* info)
{
    report(exception, severity, reason, info);
    DestroyImageList(image);
    return nullptr;
}

// The whole file, which may be a pipe: the library decodes from one buffer. The coder
// reads files and streams only (ImageMagick writes a blob to a file for it).
bool readAll(const ImageInfo* info, std::vector<std::uint8_t>& file, ExceptionInfo* exception)
{
    if (info->file != nullptr) {
        unsigned char chunk[65536];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, info->file)) > 0;) {
            file.insert(file.end(), chunk, chunk + got);
        }
        if (std::ferror(info->file) != 0) {
            report(exception, CorruptImageError, "QRB file could not be read", info);
            return false;
        }
        return true;
    }
    std::size_t length = 0;
    unsigned char* data = FileToBlob(info->filename, ~std::size_t{0}, &length, exception);
    if (data == nullptr) {
        return false;  // FileToBlob said why
    }
    file.assign(data, data + length);
    RelinquishMagickMemory(data);
    return true;
}

// Upright row `y` from the bits of a decoded row (black is 1), or white without them.
bool fillRow(Image* image, ssize_t y, const std::uint8_t* bits, ExceptionInfo* exception)
{
    PixelPacket* pixels = QueueAuthenticPixels(image, 0, y, image->columns, 1, exception);
    if (pixels == nullptr) {
        return false;
    }
    IndexPacket* indexes = GetAuthenticIndexQueue(image);
    for (std::size_t x = 0; x < image->columns; ++x) {
        const bool black = bits != nullptr && (bits[x >> 3] & (0x80u >> (x & 7))) != 0;
        const IndexPacket index = black ? kBlack : kWhite;
        SetPixelIndex(indexes + x, index);
        SetPixelRGBO(pixels + x, image->colormap + index);
    }
    return SyncAuthenticPixels(image, exception) != MagickFalse;
}

Image* readPage(const ImageInfo* imageInfo, ExceptionInfo* exception)
{
    std::vector<std::uint8_t> file;
    if (!readAll(imageInfo, file, exception)) {
        return nullptr;  // the exception says why
    }
    Image* image = AcquireImage(imageInfo);
    const qrb::Description header = qrb::describe(file);
    if (!header) {
        return fail(image, exception, CorruptImageError, qrb::notQrbText(file), imageInfo);
    }
    const std::uint64_t pixels = std::uint64_t{header->width} * header->height;
    if (pixels == 0) {
        return fail(image, exception, CorruptImageError, qrb::desktop::emptyText(*header), imageInfo);
    }
    if (pixels > qrb::kDefaultMaxPixels) {
        return fail(image, exception, ResourceLimitError, qrb::desktop::tooLargeText(*header), imageInfo);
    }
    image->columns = header->width;
    image->rows = header->height;
    image->depth = 1;
    image->orientation = TopLeftOrientation;  // the rows are handed out upright
    // Opens the pixel cache, which holds the image to ImageMagick's resource limits.
    if (AcquireImageColormap(image, 2) == MagickFalse) {
        InheritException(exception, &image->exception);
        DestroyImageList(image);
        return nullptr;
    }
    image->colorspace = GRAYColorspace;
    if (imageInfo->ping != MagickFalse) {
        return image;
    }
    if (SetImageExtent(image, image->columns, image->rows) == MagickFalse) {
        InheritException(exception, &image->exception);
        DestroyImageList(image);
        return nullptr;
    }
    // Rows a damaged file never delivers stay white.
    for (ssize_t y = 0; y < ssize_t(image->rows); ++y) {
        if (!fillRow(image, y, nullptr, exception)) {
            DestroyImageList(image);
            return nullptr;
        }
    }
    const qrb::DecodeResult result = qrb::decodeRows(
        file,
        [&](const qrb::DecodedRow& row) {
            return fillRow(image, ssize_t(row.uprightIndex), row.bits.data(), exception);
        },
        qrb::PixelValues::BlackIsOne);
    switch (result.status) {
    case qrb::DecodeStatus::Complete:
        return image;
    case qrb::DecodeStatus::Stopped:  // the pixel cache refused a row; the exception says why
        DestroyImageList(image);
        return nullptr;
    case qrb::DecodeStatus::NoMemory:
        return fail(image, exception, ResourceLimitError, qrb::desktop::damageText(result), imageInfo);
    default:
        report(exception, CorruptImageWarning, qrb::desktop::damageText(result), imageInfo);
        return image;
    }
}

Image* ReadQRBImage(const ImageInfo* imageInfo, ExceptionInfo* exception)
{
    try {
        return readPage(imageInfo, exception);
    } catch (const std::bad_alloc&) {
        report(exception, ResourceLimitError, "not enough memory for a QRB image", imageInfo);
    } catch (...) {
        report(exception, CoderError, "QRB image: unexpected failure", imageInfo);
    }
    return nullptr;
}

MagickBooleanType IsQRB(const unsigned char* magick, const size_t length)
{
    return qrb::describe({magick, length}) ? MagickTrue : MagickFalse;
}

} // namespace

extern "C" {

ModuleExport size_t RegisterQRBImage(void)
{
    MagickInfo* entry = SetMagickInfo("QRB");
    entry->decoder = ReadQRBImage;
    entry->magick = IsQRB;
    entry->adjoin = MagickFalse;
    entry->description = ConstantString("QRB bilevel image");
    entry->mime_type = ConstantString("image/x-qrb");
    entry->magick_module = ConstantString("QRB");
    entry->blob_support = MagickFalse;
    entry->seekable_stream = MagickFalse;
    RegisterMagickInfo(entry);
    return MagickImageCoderSignature;
}

ModuleExport void UnregisterQRBImage(void)
{
    UnregisterMagickInfo("QRB");
}

} // extern "C"
