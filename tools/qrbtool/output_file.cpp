#include "output_file.hpp"

#include "input_file.hpp"
#include "system_error_text.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace qrbtool {

namespace {

namespace fs = std::filesystem;

Failure cannotWrite(const std::string& path, const std::string& reason)
{
    return {ExitStatus::CannotWrite, outputName(path) + ": cannot write: " + reason};
}

// Writes every byte, retrying after interruptions and short writes; the errno of a failure.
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

Outcome writeDirect(const std::string& path, int fd, std::span<const std::uint8_t> bytes)
{
    if (const int error = writeAll(fd, bytes); error != 0) {
        return cannotWrite(path, systemErrorText(error));
    }
    return std::nullopt;
}

// A new, unique file beside `target`, named so that listings hide it.
int createTemporary(const fs::path& target, std::string& temporary, int& error)
{
    std::random_device entropy;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += '.';
        name += std::to_string(entropy() % 1000000);
        name += ".part";
        temporary = (folder / name).string();
        // 0666 under the umask, as any new file gets.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            error = errno;
            return fd;
        }
    }
    error = EEXIST;
    return -1;
}

Outcome writeReplacing(const std::string& path, const fs::path& target, const struct stat* existing,
                       std::span<const std::uint8_t> bytes)
{
    std::string temporary;
    int error = 0;
    const int fd = createTemporary(target, temporary, error);
    if (fd < 0) {
        if (error == ENOENT || error == ENOTDIR) {
            const auto folder = target.parent_path();
            return cannotWrite(path, "no such folder: " + (folder.empty() ? std::string(".") : folder.string()));
        }
        return cannotWrite(path, systemErrorText(error));
    }
    if (existing != nullptr) {
        // Replacing a file keeps its permissions.
        (void)::fchmod(fd, existing->st_mode & 07777);
    }
    error = writeAll(fd, bytes);
    // Some file systems report a full disk only when the data reach it.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return cannotWrite(path, systemErrorText(error));
    }
    return std::nullopt;
}

} // namespace

Outcome writeOutput(const std::string& path, std::span<const std::uint8_t> bytes)
{
    if (path == "-") {
        return writeDirect(path, STDOUT_FILENO, bytes);
    }
    fs::path target = path;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return cannotWrite(path, "is a folder");
        }
        if (!S_ISREG(existing.st_mode)) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) {
                return cannotWrite(path, systemErrorText(errno));
            }
            auto outcome = writeDirect(path, fd, bytes);
            if (::close(fd) != 0 && !outcome) {
                outcome = cannotWrite(path, systemErrorText(errno));
            }
            return outcome;
        }
        // A link to a file: replace the file it names and keep the link.
        std::error_code error;
        if (fs::is_symlink(target, error)) {
            auto resolved = fs::canonical(target, error);
            if (!error) {
                target = std::move(resolved);
            }
        }
        return writeReplacing(path, target, &existing, bytes);
    }
    return writeReplacing(path, target, nullptr, bytes);
}

} // namespace qrbtool
