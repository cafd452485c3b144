#include "qrbconv/existing_output.hpp"

#include "qrbconv/format_io.hpp"
#include "qrbconv/input_file.hpp"

#include <sys/stat.h>

namespace qrbconv {

bool isWholeOutput(const std::string& path, ImageFormat format, const qrb::FileInfo& page)
{
    struct stat status {};
    if (path == "-" || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    auto file = readInput(path);
    return file.ok() && ioOf(format).isWhole(file.value(), page);
}

} // namespace qrbconv
