#include "qrbconv/input_file.hpp"

#include "files/system_error_text.hpp"
#include "qrbconv/pixel_limit.hpp"

#include "qrb/info.hpp"
#include "qrb/limits.hpp"

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrbconv {

namespace {

constexpr std::size_t kHeaderBytes = qrb::kFileHeaderBytes;

Failure cannotRead(const std::string& path, const std::string& reason)
{
    return {ErrorKind::CannotRead, inputName(path), reason};
}

// Reads `fd` to its end. `guarded` (a pipe, a device): no further than a header that is not
// QRB's, nor past what its page could need.
Result<std::vector<std::uint8_t>> readAll(int fd, const std::string& path, std::size_t expected, bool guarded = false)
{
    std::vector<std::uint8_t> bytes;
    bytes.resize(expected > 0 ? expected + 1 : 64 * 1024);
    std::size_t used = 0;
    std::optional<std::uint64_t> limit;  // once the header is seen
    for (;;) {
        if (guarded && !limit && used >= kHeaderBytes) {
            const qrb::Description described = qrb::describe({bytes.data(), kHeaderBytes});
            if (!described) {
                break;  // not QRB: recognition says so, and nothing more is read
            }
            // Coded data beyond twice the bitmap it codes is no page's.
            limit = kHeaderBytes + 2 * bitmapBytes(*described) + (1U << 20);
        }
        if (limit && used > *limit) {
            return cannotRead(path, "more data than a page of its size holds (" + std::to_string(*limit) +
                                        " bytes); not read further");
        }
        if (used == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return cannotRead(path, "cannot read: " + systemErrorText(errno));
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

} // namespace

std::string inputName(const std::string& path) { return path == "-" ? "standard input" : path; }
std::string outputName(const std::string& path) { return path == "-" ? "standard output" : path; }

Result<std::vector<std::uint8_t>> readInput(const std::string& path)
{
    if (path == "-") {
        return readAll(STDIN_FILENO, path, 0);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return cannotRead(path, "no such file");
        }
        return cannotRead(path, "cannot read: " + systemErrorText(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return cannotRead(path, "cannot read: " + systemErrorText(error));
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(fd);
        return cannotRead(path, "is a folder, not a file");
    }
    const std::size_t expected = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
    auto bytes = readAll(fd, path, expected);
    ::close(fd);
    return bytes;
}

Result<std::vector<std::uint8_t>> readQrbInput(const std::string& path, bool found)
{
    if (path == "-") {
        return readAll(STDIN_FILENO, path, 0, true);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (found ? O_NONBLOCK : 0));
    if (fd < 0) {
        const int error = errno;
        return cannotRead(path, error == ENOENT ? "no such file" : "cannot read: " + systemErrorText(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return cannotRead(path, "cannot read: " + systemErrorText(error));
    }
    Result<std::vector<std::uint8_t>> bytes = std::vector<std::uint8_t>();
    if (S_ISDIR(status.st_mode)) {
        bytes = cannotRead(path, "is a folder, not a file");
    } else if (S_ISREG(status.st_mode)) {
        bytes = readAll(fd, path, static_cast<std::size_t>(status.st_size));
    } else if (found) {
        bytes = cannotRead(path, "not a regular file (a pipe or a device where a page was found); not read");
    } else {
        bytes = readAll(fd, path, 0, true);
    }
    ::close(fd);
    return bytes;
}

} // namespace qrbconv
