#pragma once
// The host kernel's services, imported from Vskrnu.dll by export number only (the import
// library comes from vskrnu.def). All __cdecl, every argument and result 32 bits. The
// stand-in kernel defines these same declarations with QRB_KERNEL_API left empty.

#include <cstdint>

#ifndef QRB_KERNEL_API
#define QRB_KERNEL_API __declspec(dllimport)
#endif

extern "C" {

// 135: a block of at least `size` bytes, or null. `kind` is always 1; `line` and `file`
// name the call site.
QRB_KERNEL_API void* __cdecl KernelAlloc(std::uint32_t size, std::uint32_t kind, std::uint32_t line,
                                         const wchar_t* file);
// 137
QRB_KERNEL_API std::int32_t __cdecl KernelFree(void* block, std::uint32_t line, const wchar_t* file);
// 187: called with 0, 0, 0; the next read on `file` starts at its first byte.
QRB_KERNEL_API std::int32_t __cdecl KernelSeek(std::uint32_t file, std::uint32_t offset, std::uint32_t high,
                                               std::uint32_t origin);
// 185: on a file or a reader; the number of bytes delivered, 0 or less for none.
QRB_KERNEL_API std::int32_t __cdecl KernelRead(std::uint32_t handle, void* buffer, std::int32_t count);
// 184: called with 32768 and 256; a reader that delivers `file` from its first byte.
QRB_KERNEL_API std::uint32_t __cdecl KernelOpenReader(std::uint32_t file, std::uint32_t bufferSize,
                                                      std::uint32_t blockSize);
// 183
QRB_KERNEL_API std::int32_t __cdecl KernelCloseReader(std::uint32_t reader);
// 216: the destination takes the two-entry palette; `word40` is the descriptor's word at 40.
QRB_KERNEL_API std::int32_t __cdecl KernelSetPalette(std::uint8_t* descriptor, const std::uint8_t* palette,
                                                     std::uint32_t word40);
// 1402: given VESK_Load's own address; its result is VESK_Load's.
QRB_KERNEL_API std::int32_t __cdecl KernelLoadHook(void* entry);

} // extern "C"
