#pragma once
// A TIFF written into an output sink through libtiff's client interface: libtiff seeks and
// reads back through the sink's descriptor as it links a page's directory to the last, and
// its messages are kept here rather than printed.

#include "qrbconv/output_sink.hpp"

#include <string>
#include <tiffio.h>

namespace qrbconv {

struct TiffSinkFile {
    OutputSink& sink;
    std::string error;  // libtiff's first error message
};

// Opens the file for writing; nullptr with file.error set when libtiff refuses. TIFFClose
// leaves the sink's descriptor open.
TIFF* openTiffSink(TiffSinkFile& file);

} // namespace qrbconv
