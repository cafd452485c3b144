// The three exports and the library's entry routine. Everything a call needs lives on its
// stack: the filter keeps nothing between calls and has no data of its own.

#include "decoder/load.hpp"
#include "decoder/recognise.hpp"
#include "dll/host_records.hpp"
#include "dll/kernel_host.hpp"
#include "dll/kernel_imports.hpp"
#include "records/records.hpp"

#include <windows.h>

using qrb::win32::InfoRequest;
using qrb::win32::KernelHost;
using qrb::win32::LoadRequest;

extern "C" {

// 1 and a filled FileInfoRecord when the open file is a QRB image; 0 and an untouched
// record otherwise.
std::int32_t __cdecl fltInfo(InfoRequest* request)
{
    KernelHost host;
    qrb::FileHeader header;
    if (!qrb::recogniseFile(host, request->file, header)) {
        return 0;
    }
    qrb::fillFileInfoRecord(request->fileInfo, header);
    return 1;
}

// Decodes the open file into the destination image row by row: 1, 0 (invalid coding
// mode), -1 (allocation refused) or -7 (header incomplete).
std::int32_t __cdecl fltLoad(LoadRequest* request)
{
    KernelHost host(*request);
    using namespace qrb::image_descriptor;
    const qrb::RowGeometry geometry =
        qrb::loadGeometry(qrb::loadWord(request->descriptor + kWidth), qrb::loadWord(request->descriptor + kBytesPerLine));
    return static_cast<std::int32_t>(qrb::loadImage(host, request->file, geometry).result);
}

// Exported as _VESK_Load@0: hands the kernel's load hook this function's own address.
std::int32_t __stdcall VESK_Load()
{
    return KernelLoadHook(reinterpret_cast<void*>(&VESK_Load));
}

// The entry routine itself (the DLL is linked without start-up code): nothing to set up or
// tear down, so every notification succeeds.
BOOL __stdcall DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

} // extern "C"
