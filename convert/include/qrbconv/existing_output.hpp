#pragma once
// Whether an output that already exists is a whole file of its format for the input's
// page, so that --skip-existing may leave it as it is.

#include "qrbconv/format.hpp"

#include "qrb/info.hpp"

#include <string>

namespace qrbconv {

// True when `path` is a regular file of `format` with the page's width and height whose
// data reach every byte the format points to: a PNG whose chunks run to its IEND at the
// end, a P4 PBM holding every row, a TIFF whose strips, directories and out-of-line tag
// data lie inside the file, a PDF from its header to its end-of-file marker whose
// startxref points inside it. Anything else is written again.
bool isWholeOutput(const std::string& path, ImageFormat format, const qrb::FileInfo& page);

} // namespace qrbconv
