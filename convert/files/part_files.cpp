#include "files/part_files.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace qrbconv {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMark = ".qrbtool-";
constexpr std::string_view kEnd = ".part";

// The writer's process id of a part-file name, or 0 when the name is not one.
pid_t writerOf(std::string_view name)
{
    if (!name.starts_with('.') || !name.ends_with(kEnd)) {
        return 0;
    }
    name.remove_suffix(kEnd.size());
    const auto mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark == 0) {
        return 0;
    }
    const std::string_view tail = name.substr(mark + kMark.size());  // PID-NNNNNN
    const auto dash = tail.find('-');
    if (dash == std::string_view::npos || dash + 1 == tail.size() ||
        tail.substr(dash + 1).find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(tail.data(), tail.data() + dash, pid);
    if (error != std::errc{} || end != tail.data() + dash || pid <= 0) {
        return 0;
    }
    return pid;
}

bool isRunning(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

} // namespace

std::string partFileName(const fs::path& target, std::random_device& entropy)
{
    std::string name = ".";
    name += target.filename().string();
    name += kMark;
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(entropy() % 1000000);
    name += kEnd;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    return (folder / name).string();
}

void removeStalePartFiles(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        const pid_t writer = writerOf(path.filename().native());
        if (writer == 0 || writer == ::getpid() || isRunning(writer)) {
            continue;
        }
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
            ::unlink(path.c_str());
        }
    }
}

} // namespace qrbconv
