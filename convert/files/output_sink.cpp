#include "qrbconv/output_sink.hpp"

#include <cerrno>
#include <unistd.h>

namespace qrbconv {

int writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(done));
    }
    return 0;
}

bool OutputSink::write(std::span<const std::uint8_t> bytes)
{
    if (error_ != 0) {
        return false;
    }
    error_ = writeAll(fd_, bytes);
    return error_ == 0;
}

void OutputSink::fail(int error)
{
    if (error_ == 0) {
        error_ = error;
    }
}

} // namespace qrbconv
