#pragma once
// A folder below an output folder, opened one level at a time with O_NOFOLLOW, so that a
// link planted anywhere below the output folder cannot lead a write out of it. The output
// folder itself is the user's choice and may be a link.

#include <filesystem>
#include <string>

namespace qrbconv {

struct FolderBelow {
    int fd = -1;       // an O_PATH descriptor of the folder; -1 when it could not be opened
    std::string link;  // set when a level is a link: that level, as a path from `within`
    int error = 0;     // otherwise the errno of the failure
};

// Opens `within`/`relative`, making the missing levels when `make` is true. The caller
// closes `fd`.
FolderBelow openFolderBelow(const std::filesystem::path& within, const std::filesystem::path& relative, bool make);

// Whether `name` in the folder `folder` is a link; it is then refused, not followed.
bool isLinkAt(int folder, const std::string& name);

// The refusal's reason for a link at `link` (empty: the output's own name).
std::string linkRefusal(const std::string& link);

} // namespace qrbconv
