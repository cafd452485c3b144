#pragma once
// A whole file read into memory, for the C++ calls that take a path. Part of the
// header-only C++ layer: the shared library exports the C API alone.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace qrb::detail {

struct FileBytes {
    std::vector<std::uint8_t> bytes;
    std::error_code error;  // set when the file could not be read
};

inline FileBytes readFileBytes(const std::filesystem::path& path)
{
    FileBytes result;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        result.error = std::make_error_code(std::errc::is_a_directory);
        return result;
    }
#if defined(_WIN32)
    // Windows paths are wide: the narrow fopen() would lose what the code page cannot spell.
    std::FILE* opened = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* opened = std::fopen(path.c_str(), "rb");
#endif
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened, std::fclose);
    if (!file) {
        result.error = std::error_code(errno, std::generic_category());
        return result;
    }
    // Grown as it is read: the size a file reports need not be the size it has (pipes,
    // files that change while they are read).
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        result.bytes.insert(result.bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) {
            break;
        }
    }
    if (std::ferror(file.get()) != 0) {
        result.error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        result.bytes.clear();
    }
    return result;
}

} // namespace qrb::detail
