#include "qrbconv/tiff_memory_file.hpp"

#include "formats/tiff_messages.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace qrbconv {

namespace {

TiffMemoryFile& fileOf(thandle_t handle) { return *static_cast<TiffMemoryFile*>(handle); }

std::uint64_t sizeOf(const TiffMemoryFile& file) { return file.writing ? file.output.size() : file.input.size(); }

tmsize_t readBytes(thandle_t handle, void* buffer, tmsize_t count)
{
    TiffMemoryFile& file = fileOf(handle);
    if (count < 0) {
        return -1;
    }
    // In write mode libtiff reads back what it wrote when it rewrites a directory.
    const std::uint64_t size = sizeOf(file);
    const std::uint8_t* data = file.writing ? file.output.data() : file.input.data();
    const std::uint64_t available = file.position < size ? size - file.position : 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(available, static_cast<std::uint64_t>(count)));
    if (n > 0) {
        std::memcpy(buffer, data + file.position, n);
    }
    file.position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeBytes(thandle_t handle, void* buffer, tmsize_t count)
{
    TiffMemoryFile& file = fileOf(handle);
    if (!file.writing || count < 0) {
        return -1;
    }
    const auto n = static_cast<std::size_t>(count);
    // No exception may cross libtiff's C frames.
    try {
        if (file.output.size() < file.position + n) {
            file.output.resize(static_cast<std::size_t>(file.position + n));
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(file.output.data() + file.position, buffer, n);
    file.position += n;
    return count;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    TiffMemoryFile& file = fileOf(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = file.position;
    } else if (whence == SEEK_END) {
        base = sizeOf(file);
    }
    file.position = base + offset;
    return file.position;
}

int closeNothing(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return sizeOf(fileOf(handle)); }

// Only a file being read, and only when asked for, is mapped: its bytes are `input`.
int mapInput(thandle_t handle, void** base, toff_t* size)
{
    TiffMemoryFile& file = fileOf(handle);
    if (file.writing || !file.mapped) {
        return 0;
    }
    *base = const_cast<std::uint8_t*>(file.input.data());
    *size = file.input.size();
    return 1;
}

void unmapNothing(thandle_t, void*, toff_t) {}

} // namespace

TIFF* openTiffMemory(TiffMemoryFile& file, const char* mode)
{
    file.writing = mode[0] == 'w';
    file.position = 0;
    TIFFOpenOptions* options = optionsKeepingFirstError(file.error);
    if (options == nullptr) {
        file.error = "out of memory";
        return nullptr;
    }
    // "m": no mapping unless a file being read asks for it.
    const std::string fullMode = std::string(mode) + (file.mapped && !file.writing ? "" : "m");
    TIFF* tiff = TIFFClientOpenExt("memory", fullMode.c_str(), &file, readBytes, writeBytes, seekTo, closeNothing,
                                   sizeProc, mapInput, unmapNothing, options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr && file.error.empty()) {
        file.error = "not a TIFF file";
    }
    return tiff;
}

} // namespace qrbconv
