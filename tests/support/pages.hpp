#pragma once
// The shared scanned and dithered pages in testdata/pages/, gzip-compressed raw PBM files,
// as bitmaps (pixel value 1 is black, as in PBM).

#include "qrb/bitmap.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qrb::test {

// The page files, sorted by name.
std::vector<std::filesystem::path> pageFiles(const std::filesystem::path& folder);

// A raw PBM ("P4") file, gzip-compressed or not; nothing when it cannot be read.
std::optional<Bitmap> loadPbm(const std::filesystem::path& path);

} // namespace qrb::test
