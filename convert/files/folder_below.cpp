#include "files/folder_below.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrbconv {

bool isLinkAt(int folder, const std::string& name)
{
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

std::string linkRefusal(const std::string& link)
{
    return (link.empty() ? std::string("is a link") : link + " is a link") +
           "; nothing is written through a link inside the output folder";
}

FolderBelow openFolderBelow(const std::filesystem::path& within, const std::filesystem::path& relative, bool make)
{
    FolderBelow folder;
    folder.fd = ::open(within.empty() ? "." : within.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) {
        folder.error = errno;
        return folder;
    }
    std::filesystem::path reached = within;
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == ".") {
            continue;
        }
        reached /= part;
        if (name == "..") {
            folder.link = reached.string();  // never climbs out either
            ::close(folder.fd);
            folder.fd = -1;
            return folder;
        }
        if (make && ::mkdirat(folder.fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
            folder.error = errno;
            ::close(folder.fd);
            folder.fd = -1;
            return folder;
        }
        // O_PATH with O_NOFOLLOW would open a link itself; O_DIRECTORY then refuses it.
        const int next = ::openat(folder.fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (next < 0 && isLinkAt(folder.fd, name)) {
            folder.link = reached.string();
        }
        ::close(folder.fd);
        folder.fd = next;
        if (next < 0) {
            folder.error = folder.link.empty() ? error : ELOOP;
            return folder;
        }
    }
    return folder;
}

} // namespace qrbconv
