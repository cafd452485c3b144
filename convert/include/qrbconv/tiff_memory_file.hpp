#pragma once
// A TIFF file held in memory, for libtiff to read or write through its client interface,
// with libtiff's messages kept here rather than printed.

#include <cstdint>
#include <span>
#include <string>
#include <tiffio.h>
#include <vector>

namespace qrbconv {

struct TiffMemoryFile {
    std::span<const std::uint8_t> input;  // what is read, in read mode
    std::vector<std::uint8_t> output;     // what is written, in write mode
    std::uint64_t position = 0;
    bool writing = false;
    // Reading: libtiff decodes straight from `input` instead of copying each strip out.
    bool mapped = false;
    std::string error;  // libtiff's first error message
};

// Opens `file` in mode "r" or "w"; nullptr with file.error set when libtiff refuses.
TIFF* openTiffMemory(TiffMemoryFile& file, const char* mode);

} // namespace qrbconv
