#include "qrbconv/input_walk.hpp"

#include "files/system_error_text.hpp"
#include "qrbconv/qrb_input.hpp"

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

constexpr std::size_t kHeaderBytes = QRB_HEADER_SIZE;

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
    const std::span<const std::uint8_t> first(header.data(), got);
    // A file meant as a page is taken too, so that its damage is reported and counted.
    return qrb::describe(first) || foundAsQrb(path.string(), first) ? Kind::Qrb : Kind::Other;
}

Failure cannotList(const std::string& folder, const std::error_code& error)
{
    return {ErrorKind::CannotRead, folder, "cannot read the folder: " + systemErrorText(error.value())};
}

// Walks one folder and those below it. A folder below that cannot be listed is recorded
// by its own name and the walk goes on with the rest; links to folders are not followed.
void walkBelow(const fs::path& root, const fs::path& folder, const fs::path& skip, InputList& list,
               std::vector<InputFile>& found)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    std::vector<fs::path> folders;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code ignored;
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            if (skip.empty() || !fs::equivalent(entry.path(), skip, ignored)) {
                folders.push_back(entry.path());
            }
            continue;
        }
        if (!entry.is_regular_file(ignored)) {
            continue;  // devices, pipes, links to folders or to nothing
        }
        if (kindOf(entry.path()) == Kind::Other) {
            list.notQrb.push_back(entry.path().string());
            continue;
        }
        found.push_back({entry.path().string(), entry.path().lexically_relative(root).string(), true});
    }
    if (error) {
        list.unreadable.push_back(cannotList(folder.string(), error));
        return;
    }
    for (const auto& below : folders) {
        walkBelow(root, below, skip, list, found);
    }
}

void walkFolder(const std::string& operand, const fs::path& skip, InputList& list)
{
    std::vector<InputFile> found;
    walkBelow(operand, operand, skip, list, found);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    list.files.insert(list.files.end(), found.begin(), found.end());
    std::sort(list.notQrb.begin(), list.notQrb.end());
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
            walkFolder(operand, skip, list);
            continue;
        }
        list.files.push_back({operand, fs::path(operand).filename().string()});
    }
    return list;
}

} // namespace qrbconv
