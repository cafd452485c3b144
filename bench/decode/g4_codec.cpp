#include "g4_codec.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace qrb::bench {

namespace {

// A TIFF file in memory for libtiff's client I/O: written into `out`, or read from `in`.
struct MemoryFile {
    std::vector<std::uint8_t>* out = nullptr;
    const std::vector<std::uint8_t>* in = nullptr;
    std::size_t position = 0;

    std::size_t size() const { return out != nullptr ? out->size() : in->size(); }
};

MemoryFile& fileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t count)
{
    MemoryFile& file = fileOf(handle);
    const std::uint8_t* data = file.out != nullptr ? file.out->data() : file.in->data();
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), file.size() - std::min(file.position, file.size()));
    std::memcpy(buffer, data + file.position, n);
    file.position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t count)
{
    MemoryFile& file = fileOf(handle);
    if (file.out == nullptr) {
        return -1;
    }
    const auto n = static_cast<std::size_t>(count);
    if (file.out->size() < file.position + n) {
        file.out->resize(file.position + n);
    }
    std::memcpy(file.out->data() + file.position, buffer, n);
    file.position += n;
    return count;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = fileOf(handle);
    if (whence == SEEK_CUR) {
        offset += file.position;
    } else if (whence == SEEK_END) {
        offset += file.size();
    }
    file.position = static_cast<std::size_t>(offset);
    return offset;
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return fileOf(handle).size(); }

// Reading maps the whole file, so libtiff decodes straight from the caller's bytes.
int mapProc(thandle_t handle, void** base, toff_t* size)
{
    MemoryFile& file = fileOf(handle);
    if (file.in == nullptr) {
        return 0;
    }
    *base = const_cast<std::uint8_t*>(file.in->data());
    *size = file.in->size();
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

TIFF* openMemory(MemoryFile& file, const char* mode)
{
    return TIFFClientOpen("page.tif", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                          unmapProc);
}

} // namespace

std::vector<std::uint8_t> encodeG4(const Bitmap& page)
{
    std::vector<std::uint8_t> bytes;
    MemoryFile file;
    file.out = &bytes;
    TIFF* tif = openMemory(file, "w");
    if (tif == nullptr) {
        return {};
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
    std::vector<std::uint8_t> rows = page.bits;
    const tmsize_t written = TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(tif);
    if (written < 0) {
        return {};
    }
    return bytes;
}

bool decodeG4(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& rows)
{
    MemoryFile file;
    file.in = &bytes;
    TIFF* tif = openMemory(file, "r");
    if (tif == nullptr) {
        return false;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const std::size_t size = std::size_t{(width + 7) / 8} * height;
    if (rows.size() != size) {
        rows.resize(size);
    }
    const tmsize_t got = TIFFReadEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(size));
    TIFFClose(tif);
    return got == static_cast<tmsize_t>(size);
}

} // namespace qrb::bench
