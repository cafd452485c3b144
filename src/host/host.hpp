#pragma once
// The decoder's one door to the outside: the host kernel's services (tracked memory,
// file input, buffered readers, palette) and the destination image it decodes into.
// The Win32 filter implements it over the kernel imports and the host's records; the
// library's own API, the tools and the tests bring their own implementations.

#include "format/header.hpp"

#include <cstdint>

namespace qrb {

// A 32-bit host handle: an open file or a buffered reader.
using HostHandle = std::uint32_t;

// The source file that every allocation and release names, with the line of the call.
inline constexpr char16_t kSourceFile[] = u"api/filters/qrb/common/1bit";

// What the kernel receives besides the handle when a reader is opened or a file rewound.
inline constexpr std::uint32_t kReaderBufferArg = 32768;
inline constexpr std::uint32_t kReaderBlockArg = 256;

class Host {
public:
    // KernelAlloc: a block of at least `size` bytes, or null when none is available.
    virtual void* allocate(std::uint32_t size, std::uint32_t line, const char16_t* file) = 0;
    // KernelFree.
    virtual void release(void* block, std::uint32_t line, const char16_t* file) = 0;
    // KernelSeek: the next read on `file` starts at its first byte.
    virtual void seekToStart(HostHandle file) = 0;
    // KernelRead: the number of bytes placed in `buffer`, continuing where the previous
    // read on that handle stopped; 0 or less when nothing was delivered.
    virtual std::int32_t read(HostHandle handle, void* buffer, std::int32_t count) = 0;
    // KernelOpenReader: a buffered reader that delivers `file` from its first byte.
    virtual HostHandle openReader(HostHandle file) = 0;
    // KernelCloseReader.
    virtual void closeReader(HostHandle reader) = 0;
    // KernelSetPalette: the destination image takes the two-entry palette.
    virtual void setPalette(const Palette& palette) = 0;

    // The destination image. Heights are read when they are needed, not once: the host
    // owns the records and may change them between rows.
    virtual std::int32_t imageHeight() = 0;      // rows the destination takes (signed)
    virtual std::uint32_t recordedHeight() = 0;  // the file's height as recognition recorded it
    virtual void setOrientation(std::uint32_t code) = 0;
    // The row callback: one row, valid only during the call; the host cannot refuse it.
    virtual void deliverRow(const std::uint8_t* row, std::uint32_t flags, std::int32_t index) = 0;

    // Where row `index` of the destination lies, when the host lets the decoder rebuild
    // rows there instead of in row buffers: (width + 7) / 8 bytes that the decoder may
    // clear and write until the row is delivered, and read while it is a reference row.
    // A host that offers places offers one for every row below imageHeight(), which then
    // stays fixed; deliverRow still follows each row, with the place's own pointer when
    // the row was rebuilt there. Null (the kernel's hosts): rows live in the row buffers.
    virtual std::uint8_t* rowPlace(std::int32_t /*index*/) { return nullptr; }

protected:
    Host() = default;
    Host(const Host&) = default;
    Host& operator=(const Host&) = default;
    ~Host() = default;
};

} // namespace qrb
