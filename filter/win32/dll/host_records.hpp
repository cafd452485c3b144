#pragma once
// The host's request records, which hold 32-bit pointers and so belong to the DLL alone,
// and the row callback a load request carries. The pointer-free records they point to
// (FileInfoRecord, ImageDescriptor) are byte arrays read through records/records.hpp.
// Bytes the filter does not use are kept as opaque host bytes.

#include <cstddef>
#include <cstdint>

namespace qrb::win32 {

static_assert(sizeof(void*) == 4, "the host records are laid out for 32-bit Windows");

// The host's row callback: FileInfoRecord, ImageDescriptor, the row, RowFlags, the row
// index, the number of rows (always 1) and the load's user value. Its result is ignored.
using RowCallback = std::int32_t(__cdecl*)(std::uint8_t* fileInfo, std::uint8_t* descriptor,
                                            const std::uint8_t* row, std::uint32_t flags,
                                            std::int32_t index, std::uint32_t count, std::uint32_t user);

// fltInfo's argument.
struct InfoRequest {
    std::uint8_t hostBytes0[8];
    std::uint32_t file;      // 8: the host's handle of the open file
    std::uint8_t* fileInfo;  // 12: the FileInfoRecord to fill
};
static_assert(offsetof(InfoRequest, file) == 8);
static_assert(offsetof(InfoRequest, fileInfo) == 12);
static_assert(sizeof(InfoRequest) == 16);

// fltLoad's argument.
struct LoadRequest {
    std::uint32_t file;          // 0: the host's handle of the open file
    std::uint8_t* descriptor;    // 4: the destination's ImageDescriptor
    std::uint8_t hostBytes8[4];
    RowCallback rowCallback;     // 12
    std::uint32_t user;          // 16: passed unchanged to every row callback
    std::uint8_t hostBytes20[36];
    std::uint8_t* fileInfo;      // 56: the FileInfoRecord that fltInfo filled for this file
};
static_assert(offsetof(LoadRequest, file) == 0);
static_assert(offsetof(LoadRequest, descriptor) == 4);
static_assert(offsetof(LoadRequest, rowCallback) == 12);
static_assert(offsetof(LoadRequest, user) == 16);
static_assert(offsetof(LoadRequest, fileInfo) == 56);
static_assert(sizeof(LoadRequest) == 60);

} // namespace qrb::win32
