#include "qrbconv/input_walk.hpp"

#include "files/system_error_text.hpp"

#include "qrb/info.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace qrbconv {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderBytes = 24;

enum class Kind { Qrb, Other, Unreadable };

// Only the header is read: enough to recognise the file.
Kind kindOf(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Kind::Unreadable;
    }
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::size_t got = 0;
    while (got < header.size()) {
        const ssize_t n = ::read(fd, header.data() + got, header.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return qrb::describe(std::span(header.data(), got)) ? Kind::Qrb : Kind::Other;
}

Failure cannotList(const std::string& folder, const std::error_code& error)
{
    return {ErrorKind::CannotRead, folder + ": cannot read the folder: " + systemErrorText(error.value())};
}

Outcome walkFolder(const std::string& operand, const fs::path& skip, InputList& list)
{
    const fs::path root = operand;
    std::vector<InputFile> found;
    std::error_code error;
    fs::recursive_directory_iterator it(root, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code ignored;
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            if (!skip.empty() && fs::equivalent(entry.path(), skip, ignored)) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!entry.is_regular_file(ignored)) {
            continue;  // devices, pipes, links to folders or to nothing
        }
        const Kind kind = kindOf(entry.path());
        if (kind == Kind::Other) {
            ++list.notQrb;
            continue;
        }
        found.push_back({entry.path().string(), entry.path().lexically_relative(root).string()});
    }
    if (error) {
        return cannotList(operand, error);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    list.files.insert(list.files.end(), found.begin(), found.end());
    return std::nullopt;
}

} // namespace

Result<InputList> walkInputs(std::span<const std::string> operands, const std::string& skipFolder)
{
    InputList list;
    std::error_code error;
    const bool skipping = !skipFolder.empty() && fs::is_directory(skipFolder, error);
    const fs::path skip = skipping ? fs::path(skipFolder) : fs::path();
    for (const auto& operand : operands) {
        if (operand != "-" && fs::is_directory(operand, error)) {
            list.fromFolders = true;
            if (auto failed = walkFolder(operand, skip, list)) {
                return *failed;
            }
            continue;
        }
        list.files.push_back({operand, fs::path(operand).filename().string()});
    }
    return list;
}

} // namespace qrbconv
