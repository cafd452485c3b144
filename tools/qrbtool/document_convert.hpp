#pragma once
// Many QRB files made one document, a page each in command-line order: a PDF or a
// multi-page TIFF. Pages are decoded and written into the output one at a time, so
// memory holds one decoded page, never the document.

#include "console.hpp"
#include "convert_options.hpp"
#include "failure.hpp"

namespace qrbtool {

// Reports each failed page on `console` as it is found, then a line for the document.
// Without keepPartial any failed page means nothing is written; with it, damaged pages
// keep their recovered rows and inputs that give no page at all (not QRB, unreadable)
// are left out and named. The status is that of the first failed input.
ExitStatus convertDocument(const ConvertOptions& options, Console& console);

} // namespace qrbtool
