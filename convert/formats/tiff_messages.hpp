#pragma once
// libtiff's messages kept rather than printed: the first error as text, warnings dropped.

#include <string>
#include <tiffio.h>

namespace qrbconv {

// Options for TIFFClientOpenExt whose error handler keeps libtiff's first error in
// `error`, which must outlive the TIFF; null when out of memory. The caller frees them
// with TIFFOpenOptionsFree once the file is open.
TIFFOpenOptions* optionsKeepingFirstError(std::string& error);

} // namespace qrbconv
