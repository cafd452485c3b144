#pragma once
// What a QRB file says about itself, read the way recognition reads it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace qrb {

struct FileInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t orientation = 4;   // orientation code: 1 or 4
    bool oneIsBlack = false;         // which pixel value is black
    std::uint16_t modeWord = 0;
    bool synthesisFlags = false;     // row pairs start with a synthesis flag bit
    bool narrowRuns = false;         // run chunk 3 has a 3-bit escape (runs up to 4,095)
    std::uint64_t fileBytes = 0;
    std::uint64_t codedBytes = 0;    // bytes after the 24-byte header

    // Coded bits per pixel of the image; 0 for an empty image.
    double bitsPerPixel() const
    {
        const double pixels = double(width) * double(height);
        return pixels > 0 ? double(codedBytes) * 8.0 / pixels : 0.0;
    }
};

// The file's description, or nothing when it is not a QRB file (or shorter than a header).
std::optional<FileInfo> describe(std::span<const std::uint8_t> file);

} // namespace qrb
