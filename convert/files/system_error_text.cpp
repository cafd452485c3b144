#include "files/system_error_text.hpp"

#include <cerrno>
#include <cstring>

namespace qrbconv {

std::string systemErrorText(int error)
{
    switch (error) {
    case ENOSPC:
        return "disk full";
    case EDQUOT:
        return "disk quota exceeded";
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENOENT:
        return "no such file";
    case ENOTDIR:
        return "a folder on the path is not a folder";
    case EISDIR:
        return "is a folder";
    case EROFS:
        return "read-only file system";
    case EPIPE:
        return "the reader closed the pipe";
    case EIO:
        return "input/output error";
    case ENOMEM:
        return "out of memory";
    default: {
        // strerror's text begins with a capital, the messages here do not.
        std::string text = std::strerror(error);
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
            text[0] = static_cast<char>(text[0] - 'A' + 'a');
        }
        return text;
    }
    }
}

} // namespace qrbconv
