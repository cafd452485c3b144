// The libvips loader module, vips-qrb.so: `vips copy page.qrb page.png`, `vipsheader`,
// `vipsthumbnail` and every program on libvips open QRB pages through the operations
// qrbload (file), qrbload_buffer and qrbload_source, found by the header's magic. The
// image is one band of uchar, 0 black and 255 white, upright. With `shrink` the page is
// averaged on load into one `shrink` times smaller, row by row, so that a page of any
// size is loaded in the memory of the smaller one. The header pass decodes without
// keeping pixels to learn whether the page is damaged (metadata qrb-damaged,
// qrb-rows-recovered): a damaged page gives its recovered rows, white below, with a
// warning naming the damage, or fails when fail_on asks so. The project's pixel limit
// holds for the image loaded. It runs inside other people's programs: no exception
// leaves it.

#define G_LOG_DOMAIN "VIPS"
#include <vips/vips.h>

#include "area_shrink.hpp"
#include "damage_text.hpp"
#include "qrb/decode.hpp"
#include "qrb/info.hpp"
#include "qrb/limits.hpp"

#include <cstdint>
#include <new>
#include <span>
#include <string>

namespace {

constexpr std::size_t kHeaderBytes = QRB_HEADER_SIZE;

struct VipsForeignLoadQrb {
    VipsForeignLoad parent_object;
    VipsSource* source;  // set by the subclass's build
    int shrink;
    VipsBlob* file;      // the whole file, once the header was read
};

struct VipsForeignLoadQrbClass {
    VipsForeignLoadClass parent_class;
};

G_DEFINE_ABSTRACT_TYPE(VipsForeignLoadQrb, vips_foreign_load_qrb, VIPS_TYPE_FOREIGN_LOAD)

std::span<const std::uint8_t> bytesOf(VipsBlob* blob)
{
    std::size_t length = 0;
    const void* data = vips_blob_get(blob, &length);
    return {static_cast<const std::uint8_t*>(data), length};
}

bool isQrb(VipsSource* source)
{
    const unsigned char* header = vips_source_sniff(source, kHeaderBytes);
    return header != nullptr && bool(qrb::describe({header, kHeaderBytes}));
}

int fail(VipsForeignLoad* load, const std::string& reason)
{
    vips_error(VIPS_OBJECT_GET_CLASS(load)->nickname, "%s", reason.c_str());
    return -1;
}

// What fail_on makes of damage: a truncated file fails from "truncated" on, invalid coded
// data from "error" on.
bool damageFails(const VipsForeignLoad* load, qrb::DecodeStatus status)
{
    const VipsFailOn level = status == qrb::DecodeStatus::Truncated ? VIPS_FAIL_ON_TRUNCATED : VIPS_FAIL_ON_ERROR;
    return load->fail_on >= level;
}

void dispose(GObject* object)
{
    VipsForeignLoadQrb* qrb = reinterpret_cast<VipsForeignLoadQrb*>(object);
    VIPS_UNREF(qrb->source);
    if (qrb->file != nullptr) {
        vips_area_unref(VIPS_AREA(qrb->file));
        qrb->file = nullptr;
    }
    G_OBJECT_CLASS(vips_foreign_load_qrb_parent_class)->dispose(object);
}

VipsForeignFlags flags(VipsForeignLoad*)
{
    // Decoded into memory at once, then read from there in any order.
    return VIPS_FOREIGN_PARTIAL;
}

// The project's pixel limit, for the image loaded: the page shrunk by `factor`.
bool withinLimit(std::uint32_t width, std::uint32_t height, std::uint32_t factor)
{
    return std::uint64_t{qrb::desktop::shrunkSize(width, factor)} * qrb::desktop::shrunkSize(height, factor) <=
           qrb::kDefaultMaxPixels;
}

int readHeader(VipsForeignLoad* load)
{
    VipsForeignLoadQrb* qrb = reinterpret_cast<VipsForeignLoadQrb*>(load);
    if (qrb->file == nullptr && (qrb->file = vips_source_map_blob(qrb->source)) == nullptr) {
        return -1;
    }
    const std::span<const std::uint8_t> file = bytesOf(qrb->file);
    const qrb::Description header = qrb::describe(file);
    if (!header) {
        return fail(load, qrb::desktop::notQrbText(header));
    }
    if (std::uint64_t{header->width} * header->height == 0) {
        return fail(load, qrb::desktop::emptyText(*header));
    }
    const std::uint32_t factor = std::uint32_t(qrb->shrink);
    if (!withinLimit(header->width, header->height, factor)) {
        std::uint32_t enough = factor + 1;
        while (!withinLimit(header->width, header->height, enough)) {
            ++enough;
        }
        return fail(load, qrb::desktop::tooLargeText(*header) + " (load it shrunk, as page.qrb[shrink=" +
                              std::to_string(enough) + "])");
    }
    const qrb::DecodeResult decoded = qrb::decodeRows(file, [](const qrb::DecodedRow&) { return true; });
    const bool damaged = !decoded.complete();
    if (decoded.status == qrb::DecodeStatus::NoMemory || (damaged && damageFails(load, decoded.status))) {
        return fail(load, qrb::desktop::damageText(decoded));
    }
    const int width = int(qrb::desktop::shrunkSize(header->width, factor));
    const int height = int(qrb::desktop::shrunkSize(header->height, factor));
    vips_image_init_fields(load->out, width, height, 1, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, VIPS_INTERPRETATION_B_W,
                           1.0, 1.0);
    if (vips_image_pipelinev(load->out, VIPS_DEMAND_STYLE_ANY, nullptr) != 0) {
        return -1;
    }
    vips_image_set_int(load->out, "qrb-orientation", int(header->orientation));
    vips_image_set_int(load->out, "qrb-damaged", damaged ? 1 : 0);
    vips_image_set_int(load->out, "qrb-rows-recovered", int(decoded.rowsDecoded));
    if (damaged) {
        vips_image_set_string(load->out, "qrb-damage", qrb::desktop::damageText(decoded).c_str());
    }
    return 0;
}

int readPixels(VipsForeignLoad* load)
{
    VipsForeignLoadQrb* qrb = reinterpret_cast<VipsForeignLoadQrb*>(load);
    const qrb::FileInfo info = *qrb::describe(bytesOf(qrb->file));
    VipsImage* page = vips_image_new_memory();
    vips_image_init_fields(page, load->out->Xsize, load->out->Ysize, 1, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                           VIPS_INTERPRETATION_B_W, 1.0, 1.0);
    if (vips_image_write_prepare(page) != 0) {
        g_object_unref(page);
        return -1;
    }
    std::span<std::uint8_t> pixels(VIPS_IMAGE_ADDR(page, 0, 0), VIPS_IMAGE_SIZEOF_IMAGE(page));
    qrb::desktop::AreaShrink shrink =
        qrb::desktop::startShrink(info.width, info.height, std::uint32_t(qrb->shrink), pixels);
    const qrb::DecodeResult result = qrb::decodeRows(
        bytesOf(qrb->file),
        [&](const qrb::DecodedRow& row) {
            addRow(shrink, row);
            return true;
        },
        qrb::PixelValues::BlackIsOne);
    finishShrink(shrink);
    if (!result.complete()) {
        g_warning("%s: %s", VIPS_OBJECT_GET_CLASS(load)->nickname, qrb::desktop::damageText(result).c_str());
    }
    const int written = vips_image_write(page, load->real);
    g_object_unref(page);
    return written;
}

// What each of the three loaders sets: its name, what it says of itself, how it is built.
void describeLoader(gpointer klass, const char* nickname, const char* description, int (*build)(VipsObject*))
{
    GObjectClass* gobjectClass = G_OBJECT_CLASS(klass);
    gobjectClass->set_property = vips_object_set_property;
    gobjectClass->get_property = vips_object_get_property;
    VipsObjectClass* objectClass = VIPS_OBJECT_CLASS(klass);
    objectClass->nickname = nickname;
    objectClass->description = description;
    objectClass->build = build;
}

template <int (*step)(VipsForeignLoad*)>
int guarded(VipsForeignLoad* load)
{
    try {
        return step(load);
    } catch (const std::bad_alloc&) {
        return fail(load, "not enough memory for a QRB image");
    } catch (...) {
        return fail(load, "QRB image: unexpected failure");
    }
}

void vips_foreign_load_qrb_class_init(VipsForeignLoadQrbClass* klass)
{
    GObjectClass* gobjectClass = G_OBJECT_CLASS(klass);
    VipsObjectClass* objectClass = VIPS_OBJECT_CLASS(klass);
    VipsForeignLoadClass* loadClass = VIPS_FOREIGN_LOAD_CLASS(klass);
    gobjectClass->dispose = dispose;
    gobjectClass->set_property = vips_object_set_property;
    gobjectClass->get_property = vips_object_get_property;
    objectClass->nickname = "qrbload_base";
    objectClass->description = "load a QRB bilevel image";
    loadClass->get_flags = flags;
    loadClass->header = guarded<readHeader>;
    loadClass->load = guarded<readPixels>;
    VIPS_ARG_INT(klass, "shrink", 20, "Shrink", "Shrink factor on load, averaging each block of pixels",
                 VIPS_ARGUMENT_OPTIONAL_INPUT, G_STRUCT_OFFSET(VipsForeignLoadQrb, shrink), 1, qrb::kMaxSide, 1);
}

void vips_foreign_load_qrb_init(VipsForeignLoadQrb* qrb)
{
    qrb->shrink = 1;
}

// qrbload: from a file.

struct VipsForeignLoadQrbFile {
    VipsForeignLoadQrb parent_object;
    char* filename;
};

using VipsForeignLoadQrbFileClass = VipsForeignLoadQrbClass;

G_DEFINE_TYPE(VipsForeignLoadQrbFile, vips_foreign_load_qrb_file, vips_foreign_load_qrb_get_type())

int buildFile(VipsObject* object)
{
    VipsForeignLoadQrbFile* file = reinterpret_cast<VipsForeignLoadQrbFile*>(object);
    if (file->filename != nullptr) {
        if ((file->parent_object.source = vips_source_new_from_file(file->filename)) == nullptr) {
            return -1;
        }
    }
    return VIPS_OBJECT_CLASS(vips_foreign_load_qrb_file_parent_class)->build(object);
}

gboolean isQrbFile(const char* filename)
{
    VipsSource* source = vips_source_new_from_file(filename);
    if (source == nullptr) {
        vips_error_clear();
        return FALSE;
    }
    const bool found = isQrb(source);
    g_object_unref(source);
    return found ? TRUE : FALSE;
}

const char* kSuffixes[] = {".qrb", nullptr};

void vips_foreign_load_qrb_file_class_init(VipsForeignLoadQrbFileClass* klass)
{
    describeLoader(klass, "qrbload", "load a QRB bilevel image from a file", buildFile);
    VIPS_FOREIGN_CLASS(klass)->suffs = kSuffixes;
    VIPS_FOREIGN_LOAD_CLASS(klass)->is_a = isQrbFile;
    VIPS_ARG_STRING(klass, "filename", 1, "Filename", "Filename to load from", VIPS_ARGUMENT_REQUIRED_INPUT,
                    G_STRUCT_OFFSET(VipsForeignLoadQrbFile, filename), nullptr);
}

void vips_foreign_load_qrb_file_init(VipsForeignLoadQrbFile*) {}

// qrbload_buffer: from memory.

struct VipsForeignLoadQrbBuffer {
    VipsForeignLoadQrb parent_object;
    VipsBlob* blob;
};

using VipsForeignLoadQrbBufferClass = VipsForeignLoadQrbClass;

G_DEFINE_TYPE(VipsForeignLoadQrbBuffer, vips_foreign_load_qrb_buffer, vips_foreign_load_qrb_get_type())

int buildBuffer(VipsObject* object)
{
    VipsForeignLoadQrbBuffer* buffer = reinterpret_cast<VipsForeignLoadQrbBuffer*>(object);
    if (buffer->blob != nullptr &&
        (buffer->parent_object.source = vips_source_new_from_blob(buffer->blob)) == nullptr) {
        return -1;
    }
    return VIPS_OBJECT_CLASS(vips_foreign_load_qrb_buffer_parent_class)->build(object);
}

gboolean isQrbBuffer(const void* data, std::size_t size)
{
    return size >= kHeaderBytes && qrb::describe({static_cast<const std::uint8_t*>(data), kHeaderBytes}) ? TRUE
                                                                                                         : FALSE;
}

void vips_foreign_load_qrb_buffer_class_init(VipsForeignLoadQrbBufferClass* klass)
{
    describeLoader(klass, "qrbload_buffer", "load a QRB bilevel image from memory", buildBuffer);
    VIPS_FOREIGN_LOAD_CLASS(klass)->is_a_buffer = isQrbBuffer;
    VIPS_ARG_BOXED(klass, "buffer", 1, "Buffer", "Buffer to load from", VIPS_ARGUMENT_REQUIRED_INPUT,
                   G_STRUCT_OFFSET(VipsForeignLoadQrbBuffer, blob), VIPS_TYPE_BLOB);
}

void vips_foreign_load_qrb_buffer_init(VipsForeignLoadQrbBuffer*) {}

// qrbload_source: from a source (a pipe, a descriptor, a custom stream).

struct VipsForeignLoadQrbSource {
    VipsForeignLoadQrb parent_object;
    VipsSource* source;
};

using VipsForeignLoadQrbSourceClass = VipsForeignLoadQrbClass;

G_DEFINE_TYPE(VipsForeignLoadQrbSource, vips_foreign_load_qrb_source, vips_foreign_load_qrb_get_type())

int buildSource(VipsObject* object)
{
    VipsForeignLoadQrbSource* source = reinterpret_cast<VipsForeignLoadQrbSource*>(object);
    if (source->source != nullptr) {
        source->parent_object.source = source->source;
        g_object_ref(source->source);
    }
    return VIPS_OBJECT_CLASS(vips_foreign_load_qrb_source_parent_class)->build(object);
}

gboolean isQrbSource(VipsSource* source)
{
    return isQrb(source) ? TRUE : FALSE;
}

void vips_foreign_load_qrb_source_class_init(VipsForeignLoadQrbSourceClass* klass)
{
    describeLoader(klass, "qrbload_source", "load a QRB bilevel image from a source", buildSource);
    // A source is read once: a cached operation could not be run again.
    VipsOperationClass* operationClass = VIPS_OPERATION_CLASS(klass);
    operationClass->flags = VipsOperationFlags(operationClass->flags | VIPS_OPERATION_NOCACHE);
    VIPS_FOREIGN_LOAD_CLASS(klass)->is_a_source = isQrbSource;
    VIPS_ARG_OBJECT(klass, "source", 1, "Source", "Source to load from", VIPS_ARGUMENT_REQUIRED_INPUT,
                    G_STRUCT_OFFSET(VipsForeignLoadQrbSource, source), VIPS_TYPE_SOURCE);
}

void vips_foreign_load_qrb_source_init(VipsForeignLoadQrbSource*) {}

} // namespace

// libvips opens every module in its modules folder and calls this: the types registered
// here are the operations. The module stays loaded, as its types must.
extern "C" G_MODULE_EXPORT const gchar* g_module_check_init(GModule* module)
{
    vips_foreign_load_qrb_file_get_type();
    vips_foreign_load_qrb_buffer_get_type();
    vips_foreign_load_qrb_source_get_type();
    g_module_make_resident(module);
    return nullptr;
}
