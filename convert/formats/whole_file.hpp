#pragma once
// Whether a file is a whole one of its format for a page: a PNG ending in its IEND chunk,
// a P4 PBM holding every row, a TIFF whose strips and first directory lie inside the
// file, a PDF from its header to its end-of-file marker (its page size depends on the
// resolution, so only its structure is checked). Rows of the format table.

#include "qrb/info.hpp"

#include <cstdint>
#include <vector>

namespace qrbconv {

bool wholePng(const std::vector<std::uint8_t>& file, const qrb::FileInfo& page);
bool wholePbm(const std::vector<std::uint8_t>& file, const qrb::FileInfo& page);
bool wholeTiff(const std::vector<std::uint8_t>& file, const qrb::FileInfo& page);
bool wholePdf(const std::vector<std::uint8_t>& file, const qrb::FileInfo& page);

} // namespace qrbconv
