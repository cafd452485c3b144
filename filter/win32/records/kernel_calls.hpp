#pragma once
// What the Win32 host kernel is told besides sizes and handles: the source file and line
// every allocation and release names, and the arguments of opening a buffered reader. The
// filter passes them on; the stand-in kernel and qrbtrace check and print them.

#include "host/host.hpp"

#include <cstdint>

namespace qrb::win32 {

inline constexpr char16_t kSourceFile[] = u"api/filters/qrb/common/1bit";

// The line each allocation site names, as the filter has always named them.
constexpr std::uint32_t lineOf(AllocationSite site)
{
    switch (site) {
    case AllocationSite::InputBuffer:
        return 41;
    case AllocationSite::Model:
        return 53;
    case AllocationSite::RowBuffer:
        return 58;
    case AllocationSite::RowBufferUnwound:
        return 61;
    case AllocationSite::InputBufferReleased:
        return 74;
    case AllocationSite::ModelReleased:
        return 78;
    case AllocationSite::FirstRowBufferReleased:
        return 38;
    case AllocationSite::SecondRowBufferReleased:
        return 39;
    case AllocationSite::ThirdRowBufferReleased:
        return 40;
    }
    return 0;
}

// KernelOpenReader's arguments after the file handle.
inline constexpr std::uint32_t kReaderBufferArg = 32768;
inline constexpr std::uint32_t kReaderBlockArg = 256;

} // namespace qrb::win32
