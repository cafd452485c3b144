#pragma once
// The decoder's one door to the outside, in three parts: an allocator, a byte source (the
// file and buffered readers over it) and a row sink (the destination image). The Win32
// filter implements them over the kernel imports and the host's records
// (filter/win32/dll); the library's own API, the tools and the tests bring their own.
// Nothing here is the Win32 host's: its source-file string, line numbers and record
// layout live with the filter and the trace tool.

#include "format/header.hpp"

#include <cstdint>

namespace qrb {

// A 32-bit host handle: an open file or a buffered reader.
using HostHandle = std::uint32_t;

// Every place the decoder takes or gives back memory, so that a host that must name the
// place to its allocator (the Win32 kernel takes a source file and a line) can.
enum class AllocationSite : std::uint8_t {
    InputBuffer,              // the bit reader's buffer
    Model,                    // one adaptive model
    RowBuffer,                // one of the three row buffers
    RowBufferUnwound,         // a row buffer given back when a later one was refused
    InputBufferReleased,
    ModelReleased,
    FirstRowBufferReleased,
    SecondRowBufferReleased,
    ThirdRowBufferReleased,
};

// Whether `site` takes memory (else it gives memory back).
constexpr bool takesMemory(AllocationSite site)
{
    return site == AllocationSite::InputBuffer || site == AllocationSite::Model || site == AllocationSite::RowBuffer;
}

class Allocator {
public:
    // A block of at least `size` bytes, or null when none is available.
    virtual void* allocate(std::uint32_t size, AllocationSite site) = 0;
    virtual void release(void* block, AllocationSite site) = 0;

protected:
    Allocator() = default;
    Allocator(const Allocator&) = default;
    Allocator& operator=(const Allocator&) = default;
    ~Allocator() = default;
};

class ByteSource {
public:
    // The next read on `file` starts at its first byte.
    virtual void seekToStart(HostHandle file) = 0;
    // The number of bytes placed in `buffer`, continuing where the previous read on that
    // handle stopped; 0 or less when nothing was delivered.
    virtual std::int32_t read(HostHandle handle, void* buffer, std::int32_t count) = 0;
    // A buffered reader that delivers `file` from its first byte.
    virtual HostHandle openReader(HostHandle file) = 0;
    virtual void closeReader(HostHandle reader) = 0;

protected:
    ByteSource() = default;
    ByteSource(const ByteSource&) = default;
    ByteSource& operator=(const ByteSource&) = default;
    ~ByteSource() = default;
};

class RowSink {
public:
    // The destination image takes the two-entry palette.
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
    RowSink() = default;
    RowSink(const RowSink&) = default;
    RowSink& operator=(const RowSink&) = default;
    ~RowSink() = default;
};

// All three, as one load needs them.
class Host : public Allocator, public ByteSource, public RowSink {
protected:
    Host() = default;
    Host(const Host&) = default;
    Host& operator=(const Host&) = default;
    ~Host() = default;
};

} // namespace qrb
