#include "job/folder_lock.hpp"

#include "files/system_error_text.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qrbconv {

Result<FolderLock> FolderLock::hold(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return Failure{ErrorKind::CannotWrite, folder, "cannot hold the folder: " + path + ": " + systemErrorText(errno)};
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        std::string holder(32, '\0');
        const ssize_t got = error == EWOULDBLOCK ? ::pread(descriptor, holder.data(), holder.size(), 0) : 0;
        holder.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) {
            holder.pop_back();
        }
        ::close(descriptor);
        if (error != EWOULDBLOCK) {
            return Failure{ErrorKind::CannotWrite, folder, "cannot hold the folder: " + path + ": " + systemErrorText(error)};
        }
        return Failure{ErrorKind::CannotWrite, folder,
                       "in use by another run (process " + (holder.empty() ? std::string("unknown") : holder) +
                           "); wait for it to end or choose another output folder"};
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(descriptor, 0) == 0) {
        [[maybe_unused]] const ssize_t wrote = ::pwrite(descriptor, pid.data(), pid.size(), 0);
    }
    return FolderLock(descriptor);
}

FolderLock::~FolderLock()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

} // namespace qrbconv
