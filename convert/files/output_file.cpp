#include "qrbconv/output_file.hpp"

#include "qrbconv/input_file.hpp"
#include "files/folder_below.hpp"
#include "files/part_files.hpp"
#include "files/system_error_text.hpp"
#include "qrbconv/termination_hold.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace qrbconv {

namespace {

namespace fs = std::filesystem;

Failure cannotWrite(const std::string& path, const std::string& reason)
{
    return {ErrorKind::CannotWrite, outputName(path), "cannot write: " + reason};
}

fs::path folderOf(const fs::path& target) { return target.parent_path().empty() ? fs::path(".") : target.parent_path(); }

Failure cannotCreate(const std::string& path, const fs::path& target, int error)
{
    if (error == ENOENT || error == ENOTDIR) {
        return cannotWrite(path, "no such folder: " + folderOf(target).string());
    }
    return cannotWrite(path, systemErrorText(error));
}

// The writer's outcome, a failed write of the sink taking the writer's place.
Outcome runWriter(const std::string& path, int fd, const OutputWriter& write)
{
    OutputSink sink(fd);
    Outcome outcome = write(sink);
    if (sink.error() != 0) {
        return cannotWrite(path, systemErrorText(sink.error()));
    }
    return outcome;
}

// Copies the whole of `from` to `to` from its start; the errno of a failure.
int copyAll(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) != 0) {
        return errno;
    }
    std::array<std::uint8_t, 1 << 16> buffer;
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        if (const int error = writeAll(to, {buffer.data(), static_cast<std::size_t>(got)}); error != 0) {
            return error;
        }
    }
}

// An unnamed file for reading and writing in $TMPDIR or /tmp; -1 with errno set when none
// can be made.
int scratchFile()
{
    const char* variable = std::getenv("TMPDIR");
    const std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    std::string name = folder + "/.qrbtool-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) {
        ::unlink(name.c_str());
    }
    return named;
}

// A writer that copies the whole of `from` into the sink.
OutputWriter copyOf(int from)
{
    return [from](OutputSink& sink) -> Outcome {
        if (const int error = copyAll(from, sink.fd()); error != 0) {
            sink.fail(error);
        }
        return std::nullopt;
    };
}

// Standard output or a device: `direct` runs a writer on it. What the writer writes goes
// there at once or, through a scratch file, once it is complete.
Outcome writeDirect(const std::string& path, Delivery delivery, const OutputWriter& write,
                    const std::function<Outcome(const OutputWriter&)>& direct)
{
    if (delivery == Delivery::AsWritten) {
        return direct(write);
    }
    const int scratch = scratchFile();
    if (scratch < 0) {
        return cannotWrite(path, "no scratch file: " + systemErrorText(errno));
    }
    Outcome outcome = runWriter(path, scratch, write);
    if (!outcome) {
        outcome = direct(copyOf(scratch));
    }
    ::close(scratch);
    return outcome;
}

// Runs the writer on the file and flushes it to the disk.
Outcome fill(const std::string& path, int fd, const struct stat* existing, const OutputWriter& write)
{
    if (existing != nullptr) {
        // Replacing a file keeps its permissions.
        (void)::fchmod(fd, existing->st_mode & 07777);
    }
    if (auto failed = runWriter(path, fd, write)) {
        return failed;
    }
    // Some file systems report a full disk only when the data reach it.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        return cannotWrite(path, systemErrorText(errno));
    }
    return std::nullopt;
}

// Where the output goes: an open folder and the name in it. `shown` is the target as
// messages show it.
struct Place {
    int folder = -1;
    std::string name;
    fs::path shown;
};

// A part-file name beside the target, as a name in its folder.
std::string partNameIn(const Place& place, std::random_device& entropy)
{
    return fs::path(partFileName(place.shown, entropy)).filename().string();
}

Outcome renameOver(const std::string& path, const Place& place, const std::string& temporary)
{
    // renameat replaces whatever has the name, a link included, and never follows it.
    if (::renameat(place.folder, temporary.c_str(), place.folder, place.name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(place.folder, temporary.c_str(), 0);
        return cannotWrite(path, systemErrorText(error));
    }
    return std::nullopt;
}

// The file is made with a hidden name beside the target and renamed over it when complete.
Outcome writeThroughNamedFile(const std::string& path, const Place& place, const struct stat* existing,
                              const OutputWriter& write)
{
    const TerminationHold hold;
    std::random_device entropy;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = partNameIn(place, entropy);
        // 0666 under the umask, as any new file gets. Read too: a writer may read back.
        fd = ::openat(place.folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return cannotCreate(path, place.shown, errno);
        }
    }
    if (fd < 0) {
        return cannotWrite(path, systemErrorText(EEXIST));
    }
    Outcome outcome = fill(path, fd, existing, write);
    if (::close(fd) != 0 && !outcome) {
        outcome = cannotWrite(path, systemErrorText(errno));
    }
    if (outcome) {
        ::unlinkat(place.folder, temporary.c_str(), 0);
        return outcome;
    }
    return renameOver(path, place, temporary);
}

// Preferably the file has no name at all until it is complete, so that nothing is left
// behind even when qrbtool is interrupted or killed while writing. Where the file system
// cannot make unnamed files, a named one does.
Outcome writeReplacing(const std::string& path, const Place& place, const struct stat* existing,
                       const OutputWriter& write)
{
    const int fd = ::openat(place.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return writeThroughNamedFile(path, place, existing, write);
        }
        return cannotCreate(path, place.shown, errno);
    }
    if (auto failed = fill(path, fd, existing, write)) {
        ::close(fd);
        return failed;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // A new target gets its name at once (linkat never replaces a name, a link's
    // included); an existing one is replaced by a rename from a name beside it.
    if (existing == nullptr &&
        ::linkat(AT_FDCWD, self.c_str(), place.folder, place.name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        ::close(fd);
        return std::nullopt;
    }
    const TerminationHold hold;
    std::random_device entropy;
    std::string temporary;
    bool named = false;
    for (int attempt = 0; attempt < 100 && !named; ++attempt) {
        temporary = partNameIn(place, entropy);
        named = ::linkat(AT_FDCWD, self.c_str(), place.folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!named && errno != EEXIST) {
            break;
        }
    }
    if (!named) {
        // No /proc to name the file by, say: its bytes go into a named one.
        Outcome outcome = writeThroughNamedFile(path, place, existing, copyOf(fd));
        ::close(fd);
        return outcome;
    }
    ::close(fd);
    return renameOver(path, place, temporary);
}

// A device or pipe that has the target's name: opened only when there is something to
// write, so that a pipe's reader sees nothing of a failed output.
Outcome writeToDevice(const std::string& path, Delivery delivery, const OutputWriter& write, int folder,
                      const std::string& name, bool followLink)
{
    return writeDirect(path, delivery, write, [&](const OutputWriter& direct) -> Outcome {
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
        if (fd < 0) {
            return cannotWrite(path, systemErrorText(errno));
        }
        Outcome outcome = runWriter(path, fd, direct);
        if (::close(fd) != 0 && !outcome) {
            outcome = cannotWrite(path, systemErrorText(errno));
        }
        return outcome;
    });
}

// Writes the name in the open folder, whatever is there: a file is replaced, a device
// written, a folder refused. A link is refused when `refuseLinks`; else it is one that
// names nothing (the caller resolved the others into `place`) and is replaced by the file.
Outcome writeInPlace(const std::string& path, Delivery delivery, const OutputWriter& write, const Place& place,
                     bool refuseLinks)
{
    struct stat existing {};
    if (::fstatat(place.folder, place.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        return writeReplacing(path, place, nullptr, write);
    }
    if (S_ISLNK(existing.st_mode)) {
        if (refuseLinks) {
            return cannotWrite(path, linkRefusal(""));
        }
        return writeReplacing(path, place, nullptr, write);
    }
    if (S_ISDIR(existing.st_mode)) {
        return cannotWrite(path, "is a folder (--outdir " + path + " writes into it)");
    }
    if (!S_ISREG(existing.st_mode)) {
        return writeToDevice(path, delivery, write, place.folder, place.name, false);
    }
    return writeReplacing(path, place, &existing, write);
}

// -o PATH: the user's own path, which may follow links as the shell's `>` does: a link
// to a file replaces the file it names and keeps the link, a link to a device or a pipe
// (/dev/stdout) writes there.
Outcome writeAtPath(const std::string& path, Delivery delivery, const OutputWriter& write)
{
    fs::path target = path;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        return cannotWrite(path, "is a folder (--outdir " + path + " writes into it)");
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        return writeToDevice(path, delivery, write, AT_FDCWD, path, true);
    }
    std::error_code error;
    if (exists && fs::is_symlink(target, error)) {
        auto resolved = fs::canonical(target, error);
        if (!error) {
            target = std::move(resolved);
        }
    }
    const int folder = ::open(folderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return cannotCreate(path, target, errno);
    }
    const Place place{folder, target.filename().string(), target};
    // A link that names nothing is replaced by the file, as before.
    Outcome outcome = exists ? writeReplacing(path, place, &existing, write)
                             : writeInPlace(path, delivery, write, place, false);
    ::close(folder);
    return outcome;
}

// An output inside an output folder: no level below `within` is followed if it is a link.
Outcome writeWithin(const std::string& path, const std::string& within, Delivery delivery, const OutputWriter& write)
{
    const fs::path target = path;
    const fs::path relative = target.lexically_relative(fs::path(within).lexically_normal());
    if (relative.empty() || *relative.begin() == "..") {
        return Failure{ErrorKind::Internal, outputName(path), "is not inside the output folder " + within};
    }
    const FolderBelow folder = openFolderBelow(within, relative.parent_path(), false);
    if (folder.fd < 0) {
        if (!folder.link.empty()) {
            return cannotWrite(path, linkRefusal(folder.link));
        }
        return cannotCreate(path, target, folder.error);
    }
    Outcome outcome = writeInPlace(path, delivery, write, {folder.fd, target.filename().string(), target}, true);
    ::close(folder.fd);
    return outcome;
}

} // namespace

Outcome writeOutputWith(const std::string& path, Delivery delivery, const OutputWriter& write,
                        const std::string& within)
{
    if (path == "-") {
        return writeDirect(path, delivery, write, [&](const OutputWriter& direct) {
            return runWriter(path, STDOUT_FILENO, direct);
        });
    }
    return within.empty() ? writeAtPath(path, delivery, write) : writeWithin(path, within, delivery, write);
}

Outcome writeOutput(const std::string& path, std::span<const std::uint8_t> bytes, const std::string& within)
{
    return writeOutputWith(
        path, Delivery::AsWritten,
        [bytes](OutputSink& sink) -> Outcome {
            sink.write(bytes);
            return std::nullopt;
        },
        within);
}

} // namespace qrbconv
