#include "formats/tiff_sink_file.hpp"

#include "formats/tiff_messages.hpp"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace qrbconv {

namespace {

OutputSink& sinkOf(thandle_t handle) { return static_cast<TiffSinkFile*>(handle)->sink; }

tmsize_t readBytes(thandle_t handle, void* buffer, tmsize_t count)
{
    OutputSink& sink = sinkOf(handle);
    for (;;) {
        const ssize_t got = ::read(sink.fd(), buffer, static_cast<std::size_t>(count));
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            sink.fail(errno);
            return -1;
        }
    }
}

tmsize_t writeBytes(thandle_t handle, void* buffer, tmsize_t count)
{
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(count));
    return sinkOf(handle).write(bytes) ? count : -1;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    OutputSink& sink = sinkOf(handle);
    const off_t at = ::lseek(sink.fd(), static_cast<off_t>(offset), whence);
    if (at < 0) {
        sink.fail(errno);
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(at);
}

int closeNothing(thandle_t) { return 0; }

toff_t sizeOf(thandle_t handle)
{
    struct stat status {};
    return ::fstat(sinkOf(handle).fd(), &status) == 0 ? static_cast<toff_t>(status.st_size) : 0;
}

int mapNothing(thandle_t, void**, toff_t*) { return 0; }

void unmapNothing(thandle_t, void*, toff_t) {}

} // namespace

TIFF* openTiffSink(TiffSinkFile& file)
{
    TIFFOpenOptions* options = optionsKeepingFirstError(file.error);
    if (options == nullptr) {
        file.error = "out of memory";
        return nullptr;
    }
    // "m": never map the file, which is written, not read.
    TIFF* tiff = TIFFClientOpenExt("output", "wm", &file, readBytes, writeBytes, seekTo, closeNothing, sizeOf,
                                   mapNothing, unmapNothing, options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr && file.error.empty()) {
        file.error = "cannot start the file";
    }
    return tiff;
}

} // namespace qrbconv
