/*
 * Loads images through gdk-pixbuf as a GTK program does, for the desktop tests.
 *
 *   pixbuf_read OUTDIR CHUNK FILE...   through a GdkPixbufLoader, CHUNK bytes a write
 *   pixbuf_read --size S OUTDIR FILE... through gdk_pixbuf_new_from_file_at_size (S x S)
 *
 * For each FILE one line on standard output, tab-separated: its base name; "ok", "error"
 * (an error, with a pixbuf) or "failed" (an error, no pixbuf); the rows reported updated
 * before the loader was closed; the size gdk_pixbuf_get_file_info gives ("-" if none);
 * the error message ("-" if none). Every pixbuf goes to OUTDIR/NAME.ppm (P6, RGB).
 * Exit status 3 when a row reported updated before the close changed afterwards, or an
 * update lay outside the pixbuf: the loader broke its promise.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    GdkPixbuf* pixbuf;
    guchar* snapshot;   /* rows as they were when reported, before the close */
    gboolean* reported; /* which rows those are */
    int rows_reported;
    gboolean closing;
    gboolean broken;
} Watch;

static void on_prepared(GdkPixbufLoader* loader, Watch* watch)
{
    watch->pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    const int height = gdk_pixbuf_get_height(watch->pixbuf);
    const gsize bytes = (gsize)gdk_pixbuf_get_rowstride(watch->pixbuf) * (gsize)height;
    watch->snapshot = g_malloc0(bytes);
    watch->reported = g_new0(gboolean, height);
}

static void on_updated(GdkPixbufLoader* loader, int x, int y, int width, int height, Watch* watch)
{
    (void)loader;
    GdkPixbuf* pixbuf = watch->pixbuf;
    if (pixbuf == NULL || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > gdk_pixbuf_get_width(pixbuf) ||
        y + height > gdk_pixbuf_get_height(pixbuf)) {
        fprintf(stderr, "update outside the pixbuf: %d,%d %dx%d\n", x, y, width, height);
        watch->broken = TRUE;
        return;
    }
    if (watch->closing) {
        return;
    }
    const gsize stride = (gsize)gdk_pixbuf_get_rowstride(pixbuf);
    for (int row = y; row < y + height; ++row) {
        memcpy(watch->snapshot + stride * row, gdk_pixbuf_read_pixels(pixbuf) + stride * row, stride);
        watch->rows_reported += watch->reported[row] ? 0 : 1;
        watch->reported[row] = TRUE;
    }
}

/* Rows reported before the close must be as they were then. */
static void check_reported(Watch* watch)
{
    if (watch->pixbuf == NULL) {
        return;
    }
    const gsize stride = (gsize)gdk_pixbuf_get_rowstride(watch->pixbuf);
    const gsize used = (gsize)gdk_pixbuf_get_width(watch->pixbuf) * (gsize)gdk_pixbuf_get_n_channels(watch->pixbuf);
    for (int row = 0; row < gdk_pixbuf_get_height(watch->pixbuf); ++row) {
        if (watch->reported[row] &&
            memcmp(watch->snapshot + stride * row, gdk_pixbuf_read_pixels(watch->pixbuf) + stride * row, used) != 0) {
            fprintf(stderr, "row %d changed after it was reported\n", row);
            watch->broken = TRUE;
            return;
        }
    }
}

static gboolean read_file(const char* path, gchar** contents, gsize* size)
{
    GError* error = NULL;
    if (!g_file_get_contents(path, contents, size, &error)) {
        fprintf(stderr, "%s\n", error->message);
        g_error_free(error);
        return FALSE;
    }
    return TRUE;
}

static GdkPixbuf* load_progressively(const char* path, gsize chunk, Watch* watch, GError** error)
{
    gchar* contents = NULL;
    gsize size = 0;
    if (!read_file(path, &contents, &size)) {
        exit(2);
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "area-prepared", G_CALLBACK(on_prepared), watch);
    g_signal_connect(loader, "area-updated", G_CALLBACK(on_updated), watch);
    gboolean going = TRUE;
    for (gsize at = 0; going && at < size; at += chunk) {
        const gsize count = chunk == 0 || size - at < chunk ? size - at : chunk;
        going = gdk_pixbuf_loader_write(loader, (const guchar*)contents + at, count, error);
        if (chunk == 0) {
            break;
        }
    }
    watch->closing = TRUE;
    const gboolean closed = gdk_pixbuf_loader_close(loader, going ? error : NULL);
    (void)closed;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != NULL) {
        g_object_ref(pixbuf);
    }
    check_reported(watch);
    g_object_unref(loader);
    g_free(contents);
    return pixbuf;
}

static void write_ppm(const char* outdir, const char* name, GdkPixbuf* pixbuf)
{
    gchar* file = g_strdup_printf("%s/%s.ppm", outdir, name);
    FILE* out = fopen(file, "wb");
    if (out == NULL) {
        perror(file);
        exit(2);
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (int y = 0; y < height; ++y) {
        const guchar* row = pixels + (gsize)y * (gsize)gdk_pixbuf_get_rowstride(pixbuf);
        for (int x = 0; x < width; ++x) {
            fwrite(row + (gsize)x * (gsize)channels, 1, 3, out);
        }
    }
    fclose(out);
    g_free(file);
}

int main(int argc, char** argv)
{
    int size = 0;
    int first = 3;
    if (argc >= 4 && strcmp(argv[1], "--size") == 0) {
        size = atoi(argv[2]);
        first = 4;
    }
    if (argc < first + 1) {
        fprintf(stderr, "usage: pixbuf_read OUTDIR CHUNK FILE... | pixbuf_read --size S OUTDIR FILE...\n");
        return 2;
    }
    const char* outdir = argv[first - (size != 0 ? 1 : 2)];
    const gsize chunk = size != 0 ? 0 : (gsize)strtoul(argv[2], NULL, 10);
    int status = 0;
    for (int i = first; i < argc; ++i) {
        Watch watch = {0};
        GError* error = NULL;
        GdkPixbuf* pixbuf = size != 0 ? gdk_pixbuf_new_from_file_at_size(argv[i], size, size, &error)
                                      : load_progressively(argv[i], chunk, &watch, &error);
        int width = 0;
        int height = 0;
        const gboolean known = gdk_pixbuf_get_file_info(argv[i], &width, &height) != NULL;
        gchar* name = g_path_get_basename(argv[i]);
        printf("%s\t%s\t%d\t", name, error == NULL ? "ok" : pixbuf != NULL ? "error" : "failed", watch.rows_reported);
        if (known) {
            printf("%dx%d", width, height);
        } else {
            printf("-");
        }
        printf("\t%s\n", error != NULL ? error->message : "-");
        if (pixbuf != NULL) {
            write_ppm(outdir, name, pixbuf);
            g_object_unref(pixbuf);
        }
        status = watch.broken ? 3 : status;
        g_clear_error(&error);
        g_free(name);
        g_free(watch.snapshot);
        g_free(watch.reported);
    }
    return status;
}
