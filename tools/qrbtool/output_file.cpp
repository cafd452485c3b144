#include "output_file.hpp"

#include "input_file.hpp"
#include "part_files.hpp"
#include "system_error_text.hpp"
#include "termination_hold.hpp"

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

fs::path folderOf(const fs::path& target) { return target.parent_path().empty() ? fs::path(".") : target.parent_path(); }

Failure cannotCreate(const std::string& path, const fs::path& target, int error)
{
    if (error == ENOENT || error == ENOTDIR) {
        return cannotWrite(path, "no such folder: " + folderOf(target).string());
    }
    return cannotWrite(path, systemErrorText(error));
}

// Writes every byte and flushes them to the disk; the errno of a failure.
int fill(int fd, const struct stat* existing, std::span<const std::uint8_t> bytes)
{
    if (existing != nullptr) {
        // Replacing a file keeps its permissions.
        (void)::fchmod(fd, existing->st_mode & 07777);
    }
    if (const int error = writeAll(fd, bytes); error != 0) {
        return error;
    }
    // Some file systems report a full disk only when the data reach it.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        return errno;
    }
    return 0;
}

Outcome renameOver(const std::string& path, const std::string& temporary, const fs::path& target)
{
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return cannotWrite(path, systemErrorText(error));
    }
    return std::nullopt;
}

// The file is made with a hidden name beside the target and renamed over it when complete.
Outcome writeThroughNamedFile(const std::string& path, const fs::path& target, const struct stat* existing,
                              std::span<const std::uint8_t> bytes)
{
    const TerminationHold hold;
    std::random_device entropy;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = partFileName(target, entropy);
        // 0666 under the umask, as any new file gets.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return cannotCreate(path, target, errno);
        }
    }
    if (fd < 0) {
        return cannotWrite(path, systemErrorText(EEXIST));
    }
    int error = fill(fd, existing, bytes);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return cannotWrite(path, systemErrorText(error));
    }
    return renameOver(path, temporary, target);
}

// Preferably the file has no name at all until it is complete, so that nothing is left
// behind even when qrbtool is interrupted or killed while writing. Where the file system
// cannot make unnamed files, a named one does.
Outcome writeReplacing(const std::string& path, const fs::path& target, const struct stat* existing,
                       std::span<const std::uint8_t> bytes)
{
    const int fd = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return writeThroughNamedFile(path, target, existing, bytes);
        }
        return cannotCreate(path, target, errno);
    }
    if (const int error = fill(fd, existing, bytes); error != 0) {
        ::close(fd);
        return cannotWrite(path, systemErrorText(error));
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // A new target gets its name at once; an existing one is replaced by a rename from a
    // name beside it.
    if (existing == nullptr &&
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        ::close(fd);
        return std::nullopt;
    }
    const TerminationHold hold;
    std::random_device entropy;
    std::string temporary;
    bool named = false;
    for (int attempt = 0; attempt < 100 && !named; ++attempt) {
        temporary = partFileName(target, entropy);
        named = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!named && errno != EEXIST) {
            break;
        }
    }
    ::close(fd);
    if (!named) {
        // No /proc to name the file by, say; the bytes are still at hand.
        return writeThroughNamedFile(path, target, existing, bytes);
    }
    return renameOver(path, temporary, target);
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
            return cannotWrite(path, "is a folder (--outdir " + path + " writes into it)");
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
