// The gdk-pixbuf loader module: GTK's image viewers, file choosers and thumbnailers open
// QRB pages through it. It loads incrementally: the pixbuf is made, white, as soon as the
// header has arrived, and rows are drawn and reported as they become final, upright. A
// damaged file keeps the rows recovered and ends with a GError that names the damage.
// Asked for a smaller size (thumbnailers, previews), it decodes straight to that size once
// the file is whole, and a damaged file gives the picture of its recovered rows. It runs
// inside other people's programs: no exception leaves it, and the header's size is held to
// the library's pixel limit, and the pixbuf to a byte limit, before any pixel memory is
// taken.

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "damage_text.hpp"
#include "progressive_page.hpp"
#include "qrb/limits.hpp"
#include "scaled_page.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace {

using qrb::desktop::ProgressivePage;
using qrb::desktop::RowRange;
using qrb::desktop::ScaledPage;

// The most bytes a pixbuf takes: three a pixel, so the library's pixel limit alone would
// let a few bytes of header claim 3 GiB.
constexpr std::uint64_t kMaxPixbufBytes = qrb::kDefaultMaxPixels;

struct LoadContext {
    GdkPixbufModuleSizeFunc sizeFunc = nullptr;
    GdkPixbufModulePreparedFunc preparedFunc = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
    gpointer userData = nullptr;
    ProgressivePage page;
    GdkPixbuf* pixbuf = nullptr;  // ours until stop_load; the caller takes its own reference
    std::optional<ScaledPage> scaled;  // when the caller asked for a smaller size
    // The error once one was reported: later calls do nothing but report it again.
    bool failed = false;
    GdkPixbufError failure = GDK_PIXBUF_ERROR_FAILED;
    std::string failureText;
};

gboolean fail(LoadContext& context, GError** error, GdkPixbufError code, const std::string& message)
{
    context.failed = true;
    context.failure = code;
    context.failureText = message;
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message.c_str());
    return FALSE;
}

gboolean failAgain(const LoadContext& context, GError** error)
{
    g_set_error_literal(error, GDK_PIXBUF_ERROR, context.failure, context.failureText.c_str());
    return FALSE;
}

// Black is 1 in the rows the page hands out; the pixbuf is RGB, white where nothing is set.
void drawRow(GdkPixbuf* pixbuf, const qrb::DecodedRow& row)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    guchar* out = gdk_pixbuf_get_pixels(pixbuf) + gsize(row.uprightIndex) * gsize(gdk_pixbuf_get_rowstride(pixbuf));
    for (int x = 0; x < width; ++x, out += 3) {
        const bool black = (row.bits[std::size_t(x) >> 3] & (0x80u >> (x & 7))) != 0;
        std::memset(out, black ? 0x00 : 0xFF, 3);
    }
}

// Coded rows [first, end) of a page of `height` rows, as the upright rows they stand on.
void reportRows(LoadContext& context, const RowRange& rows)
{
    if (rows.empty() || context.updatedFunc == nullptr) {
        return;
    }
    const qrb::FileInfo& info = *context.page.header;
    const std::uint32_t top = info.storedBottomUp() ? info.height - rows.end : rows.first;
    context.updatedFunc(context.pixbuf, 0, int(top), int(info.width), int(rows.end - rows.first),
                        context.userData);
}

// The header has arrived: check it, let the caller know the size, make the white pixbuf.
gboolean prepare(LoadContext& context, GError** error)
{
    const qrb::Description& header = context.page.header;
    if (!header) {
        return fail(context, error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "not a QRB image (the header is not a QRB header)");
    }
    const std::uint64_t pixels = std::uint64_t{header->width} * header->height;
    if (pixels == 0) {
        return fail(context, error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, qrb::desktop::emptyText(*header));
    }
    int width = int(header->width);
    int height = int(header->height);
    if (context.sizeFunc != nullptr) {
        // A size asked of 0 means the caller wanted the size alone; it learns it
        // also for an image over the limit.
        context.sizeFunc(&width, &height, context.userData);
        if (width <= 0 || height <= 0) {
            return fail(context, error, GDK_PIXBUF_ERROR_FAILED, "QRB image: the caller asked for no pixels");
        }
    }
    const std::string size = std::to_string(header->width) + " x " + std::to_string(header->height) + " pixels";
    if (pixels > qrb::kDefaultMaxPixels) {
        return fail(context, error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, qrb::desktop::tooLargeText(*header));
    }
    // Smaller than the page (a side asked larger is the page's; gdk-pixbuf scales up).
    const auto outWidth = std::min(std::uint32_t(width), header->width);
    const auto outHeight = std::min(std::uint32_t(height), header->height);
    const bool smaller = outWidth < header->width || outHeight < header->height;
    const std::uint32_t madeWidth = smaller ? outWidth : header->width;
    const std::uint32_t madeHeight = smaller ? outHeight : header->height;
    if (std::uint64_t{madeWidth} * madeHeight * 3 > kMaxPixbufBytes) {
        return fail(context, error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "QRB image of " + size + " is more than a pixbuf of " + std::to_string(kMaxPixbufBytes) +
                        " bytes holds at that size; nothing decoded");
    }
    if (smaller) {
        context.scaled.emplace(header->width, header->height, madeWidth, madeHeight);
    }
    context.pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, int(madeWidth), int(madeHeight));
    if (context.pixbuf == nullptr) {
        return fail(context, error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "not enough memory for a QRB image of " + size);
    }
    gdk_pixbuf_fill(context.pixbuf, 0xFFFFFFFFu);
    if (context.preparedFunc != nullptr) {
        context.preparedFunc(context.pixbuf, nullptr, context.userData);
    }
    return TRUE;
}

gpointer beginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error)
{
    auto* context = new (std::nothrow) LoadContext;
    if (context == nullptr) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "out of memory");
        return nullptr;
    }
    context->sizeFunc = sizeFunc;
    context->preparedFunc = preparedFunc;
    context->updatedFunc = updatedFunc;
    context->userData = userData;
    return context;
}

gboolean loadIncrement(gpointer data, const guchar* bytes, guint size, GError** error)
{
    LoadContext& context = *static_cast<LoadContext*>(data);
    if (context.failed) {
        return failAgain(context, error);
    }
    try {
        if (receive(context.page, {bytes, size}) && !prepare(context, error)) {
            return FALSE;
        }
        if (context.pixbuf != nullptr && !context.scaled) {
            reportRows(context, decodeReceived(context.page, [&](const qrb::DecodedRow& row) {
                           drawRow(context.pixbuf, row);
                       }));
        }
        return TRUE;
    } catch (const std::bad_alloc&) {
        return fail(context, error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "out of memory reading a QRB image");
    } catch (...) {
        return fail(context, error, GDK_PIXBUF_ERROR_FAILED, "QRB image: unexpected failure");
    }
}

// The whole file has arrived at a smaller size: decode it into that size and draw it. A
// damaged page is the picture of its recovered rows, as a thumbnail should show it.
gboolean finishScaled(LoadContext& context, GError** error)
{
    ScaledPage& scaled = *context.scaled;
    const qrb::DecodeResult whole = decodeWhole(context.page, [&](const qrb::DecodedRow& row) { scaled.add(row); });
    if (whole.status == qrb::DecodeStatus::NoMemory) {
        return fail(context, error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, qrb::desktop::damageText(whole));
    }
    scaled.draw(gdk_pixbuf_get_pixels(context.pixbuf), gsize(gdk_pixbuf_get_rowstride(context.pixbuf)));
    if (context.updatedFunc != nullptr) {
        context.updatedFunc(context.pixbuf, 0, 0, gdk_pixbuf_get_width(context.pixbuf),
                            gdk_pixbuf_get_height(context.pixbuf), context.userData);
    }
    return TRUE;
}

// The whole file has arrived: decode it, draw what was not final yet, and name any damage.
gboolean finishLoad(LoadContext& context, GError** error)
{
    if (context.failed) {
        return failAgain(context, error);
    }
    if (!context.page.described) {
        return fail(context, error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    "QRB image: " + std::to_string(context.page.file.size()) + " bytes, " +
                        qrb::statusText(qrb::DecodeStatus::HeaderIncomplete));
    }
    if (context.scaled) {
        return finishScaled(context, error);
    }
    const qrb::FileInfo& info = *context.page.header;
    // Rows drawn from a partial file but not final go back to white, so that rows a
    // damaged file never delivers show as white.
    const std::uint32_t first = context.page.rowsFinal;
    for (std::uint32_t coded = first; coded < info.height; ++coded) {
        const std::uint32_t y = info.uprightRow(coded);
        std::memset(gdk_pixbuf_get_pixels(context.pixbuf) + gsize(y) * gsize(gdk_pixbuf_get_rowstride(context.pixbuf)),
                    0xFF, std::size_t(info.width) * 3);
    }
    const qrb::DecodeResult whole =
        decodeWhole(context.page, [&](const qrb::DecodedRow& row) { drawRow(context.pixbuf, row); });
    reportRows(context, {first, info.height});
    switch (whole.status) {
    case qrb::DecodeStatus::Complete:
        return TRUE;
    case qrb::DecodeStatus::NoMemory:
        return fail(context, error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, qrb::desktop::damageText(whole));
    default:
        return fail(context, error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, qrb::desktop::damageText(whole));
    }
}

gboolean stopLoad(gpointer data, GError** error)
{
    auto* context = static_cast<LoadContext*>(data);
    gboolean done = FALSE;
    try {
        done = finishLoad(*context, error);
    } catch (const std::bad_alloc&) {
        done = fail(*context, error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "out of memory reading a QRB image");
    } catch (...) {
        done = fail(*context, error, GDK_PIXBUF_ERROR_FAILED, "QRB image: unexpected failure");
    }
    if (context->pixbuf != nullptr) {
        g_object_unref(context->pixbuf);
    }
    delete context;
    return done;
}

} // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module)
{
    module->begin_load = beginLoad;
    module->stop_load = stopLoad;
    module->load_increment = loadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info)
{
    // "VESK", any 16 bytes, then the 1 of byte 20.
    static GdkPixbufModulePattern signature[] = {
        {const_cast<char*>("VESK________________\x01"), const_cast<char*>("    **************** "), 100},
        {nullptr, nullptr, 0},
    };
    static const gchar* mimeTypes[] = {"image/x-qrb", nullptr};
    static const gchar* extensions[] = {"qrb", nullptr};
    info->name = const_cast<gchar*>("qrb");
    info->signature = signature;
    info->description = const_cast<gchar*>("QRB bilevel image");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
}

} // extern "C"
