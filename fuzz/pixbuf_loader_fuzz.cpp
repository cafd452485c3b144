// The gdk-pixbuf loader on arbitrary bytes, fed in pieces as a GdkPixbufLoader feeds it.
// The first byte picks the piece size; the rest is the file. Checked: the pixbuf has the
// header's size; every update lies inside it; a row reported before the end is the same
// at the end; an error comes with a message, success without one; the load releases all
// it took (LeakSanitizer). Larger images are turned down through the size callback, as
// gdk_pixbuf_get_file_info does, which exercises that path too.

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "checking_host.hpp"
#include "qrb/info.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

extern "C" void fill_vtable(GdkPixbufModule* module);

namespace {

constexpr int kLargestPixels = 1 << 22;

struct Watch {
    GdkPixbuf* pixbuf = nullptr;
    std::vector<std::uint8_t> snapshot;
    std::vector<bool> reported;
    bool stopping = false;
};

void onSize(gint* width, gint* height, gpointer)
{
    if (std::int64_t{*width} * *height > kLargestPixels) {
        *width = 0;
        *height = 0;
    }
}

void onPrepared(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data)
{
    auto& watch = *static_cast<Watch*>(data);
    QRB_FUZZ_CHECK(watch.pixbuf == nullptr);
    watch.pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
    const auto rows = std::size_t(gdk_pixbuf_get_height(pixbuf));
    watch.snapshot.assign(rows * std::size_t(gdk_pixbuf_get_rowstride(pixbuf)), 0);
    watch.reported.assign(rows, false);
}

void onUpdated(GdkPixbuf* pixbuf, int x, int y, int width, int height, gpointer data)
{
    auto& watch = *static_cast<Watch*>(data);
    QRB_FUZZ_CHECK(pixbuf == watch.pixbuf);
    QRB_FUZZ_CHECK(x == 0 && y >= 0 && width == gdk_pixbuf_get_width(pixbuf) && height > 0 &&
                   y + height <= gdk_pixbuf_get_height(pixbuf));
    if (watch.stopping) {
        return;
    }
    const auto stride = std::size_t(gdk_pixbuf_get_rowstride(pixbuf));
    for (int row = y; row < y + height; ++row) {
        std::memcpy(watch.snapshot.data() + stride * std::size_t(row),
                    gdk_pixbuf_read_pixels(pixbuf) + stride * std::size_t(row), stride);
        watch.reported[std::size_t(row)] = true;
    }
}

void checkReportedRows(const Watch& watch)
{
    const auto stride = std::size_t(gdk_pixbuf_get_rowstride(watch.pixbuf));
    const auto used = std::size_t(gdk_pixbuf_get_width(watch.pixbuf)) * 3;
    for (std::size_t row = 0; row < watch.reported.size(); ++row) {
        if (watch.reported[row]) {
            QRB_FUZZ_CHECK(std::memcmp(watch.snapshot.data() + stride * row,
                                       gdk_pixbuf_read_pixels(watch.pixbuf) + stride * row, used) == 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    static GdkPixbufModule module = [] {
        GdkPixbufModule filled{};
        fill_vtable(&filled);
        return filled;
    }();
    const std::size_t piece = 1 + std::size_t(data[0]) * 16;
    const std::span<const std::uint8_t> file(data + 1, size - 1);

    Watch watch;
    GError* error = nullptr;
    gpointer context = module.begin_load(onSize, onPrepared, onUpdated, &watch, &error);
    QRB_FUZZ_CHECK(context != nullptr && error == nullptr);
    bool going = true;
    for (std::size_t at = 0; going && at < file.size(); at += piece) {
        const std::size_t count = std::min(piece, file.size() - at);
        going = module.load_increment(context, file.data() + at, guint(count), &error) != FALSE;
        QRB_FUZZ_CHECK(going == (error == nullptr));
    }
    watch.stopping = true;
    GError* stopError = nullptr;
    const bool done = module.stop_load(context, &stopError) != FALSE;
    QRB_FUZZ_CHECK(done == (stopError == nullptr));
    QRB_FUZZ_CHECK(done || stopError->message[0] != '\0');
    if (going && done) {
        // A load that succeeded is a QRB file whose pixbuf has the header's size.
        const qrb::Description header = qrb::describe(file);
        QRB_FUZZ_CHECK(header && watch.pixbuf != nullptr);
        QRB_FUZZ_CHECK(gdk_pixbuf_get_width(watch.pixbuf) == int(header->width) &&
                       gdk_pixbuf_get_height(watch.pixbuf) == int(header->height));
    }
    if (watch.pixbuf != nullptr) {
        checkReportedRows(watch);
        g_object_unref(watch.pixbuf);
    }
    g_clear_error(&error);
    g_clear_error(&stopError);
    return 0;
}
