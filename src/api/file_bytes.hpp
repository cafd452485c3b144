#pragma once
// A whole file read into memory, for the API calls that take a path.

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qrb {

struct FileBytes {
    std::vector<std::uint8_t> bytes;
    std::error_code error;  // set when the file could not be read
};

FileBytes readFileBytes(const std::filesystem::path& path);

} // namespace qrb
