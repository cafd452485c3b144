#pragma once
// An output proven before it gets its name: read back with the reader made for its
// format (libpng, libtiff, the PBM reader; a PDF page's image stream decoded as G4 by
// libtiff or as JBIG2 by jbig2dec) and compared with the decoded page. A mismatch is a
// fault of the conversion itself (Internal), and nothing is written.

#include "qrbconv/error.hpp"
#include "qrbconv/format.hpp"
#include "qrbconv/page_image.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace qrbconv {

// A one-page output file in `format` against the page it was written from. `name` is the
// output as messages show it.
Outcome proveImage(ImageFormat format, std::span<const std::uint8_t> file, const CodedPage& page,
                   const std::string& name);

// One page of a document: its G4 strip (what a PDF page's image stream or a TIFF page's
// strip holds) decoded by libtiff against the page's values as coded.
Outcome proveG4Strip(std::span<const std::uint8_t> strip, const CodedPage& page, const std::string& name);

// The same for a PDF page's embedded JBIG2 stream, decoded by jbig2dec (1 black).
Outcome proveJbig2Stream(std::span<const std::uint8_t> stream, const CodedPage& page, const std::string& name);

} // namespace qrbconv
