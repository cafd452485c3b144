#include "qrbconv/output_folders.hpp"

#include "files/folder_below.hpp"
#include "files/part_files.hpp"
#include "files/system_error_text.hpp"

#include <filesystem>
#include <set>
#include <unistd.h>

namespace qrbconv {

namespace {

namespace fs = std::filesystem;

Failure cannotMake(const std::string& folder, const std::string& reason)
{
    return {ErrorKind::CannotWrite, folder, "cannot write: " + reason};
}

} // namespace

Outcome prepareOutputFolders(const std::string& outdir, std::span<const std::string> outputs,
                             std::vector<Failure>* unmade)
{
    std::error_code error;
    if (!outdir.empty() && fs::exists(outdir, error) && !fs::is_directory(outdir, error)) {
        return cannotMake(outdir, "is a file; --outdir needs a folder");
    }
    std::set<fs::path> folders;
    for (const auto& output : outputs) {
        if (output != "-") {
            const fs::path parent = fs::path(output).parent_path();
            folders.insert(parent.empty() ? fs::path(".") : parent);
        }
    }
    if (!outdir.empty()) {
        fs::create_directories(outdir, error);
        if (error) {
            return cannotMake(outdir, "cannot make the folder: " + systemErrorText(error.value()));
        }
    }
    for (const auto& folder : folders) {
        // Only the output folder and what lies below it are made, following no link below
        // it: the outputs under a link are refused one by one when they are written. -o
        // needs its folder to exist.
        if (!outdir.empty()) {
            const FolderBelow below =
                openFolderBelow(outdir, folder.lexically_relative(fs::path(outdir).lexically_normal()), true);
            if (below.fd < 0) {
                if (!below.link.empty()) {
                    continue;
                }
                Failure failed = cannotMake(folder.string(), "cannot make the folder: " + systemErrorText(below.error));
                if (unmade == nullptr) {
                    return failed;
                }
                unmade->push_back(std::move(failed));
                continue;
            }
            ::close(below.fd);
        }
        removeStalePartFiles(folder);
    }
    return std::nullopt;
}

} // namespace qrbconv
