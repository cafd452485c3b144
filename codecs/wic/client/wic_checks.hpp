#pragma once
// What the client asks WIC about one file, printed one fact a line for the tests to read.

#include <wincodec.h>

#include <cstdio>
#include <string>

namespace qrbwicclient {

// Through IWICImagingFactory::CreateDecoderFromFilename and again from a stream over the
// file's bytes: the decoder, its frame, size, format, resolution (as set and with the
// user's setting of 200 dpi), palette, metadata, the pixels whole (written to `pbmPath`,
// upright, 1 = black), sub-rectangles at odd strides, refused copies, and a conversion to
// 32bppBGRA. First, our own decoder's QueryCapability. Ends with the line "end".
void checkFile(IWICImagingFactory* factory, const std::wstring& name, const std::wstring& path,
               const std::wstring& pbmPath, std::FILE* out);

// DllCanUnloadNow of the DLL at `dllPath`, loaded directly: before any object, while a
// class factory, a lock and a decoder live, and after they are gone.
void checkUnloading(const std::wstring& dllPath, std::FILE* out);

} // namespace qrbwicclient
