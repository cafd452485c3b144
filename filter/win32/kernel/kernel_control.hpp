#pragma once
// What the test host tells our stand-in kernel and learns from it, besides the eight
// services the filter imports. Plain C records, so that nothing of either side's C++
// runtime crosses the library boundary.

#include <cstdint>

#ifndef QRB_STANDIN_API
#define QRB_STANDIN_API __declspec(dllimport)
#endif

extern "C" {

// Receives each trace line of a service call, without its line end.
using StandinLineSink = void(__cdecl*)(void* context, const char* line);

// One file under one scenario.
struct StandinCase {
    const std::uint8_t* data;        // the whole file, owned by the host for the case
    std::uint32_t size;
    std::uint32_t fileHandle;        // the handle the host puts in its requests
    std::uint32_t failAlloc;         // the K-th KernelAlloc of the case returns null; 0: none
    std::uint32_t readChunk;         // reader reads deliver at most this much; 0: no limit
    const std::uint8_t* descriptor;  // the ImageDescriptor KernelSetPalette must be given
    StandinLineSink sink;
    void* sinkContext;
};

// What a case left behind.
struct StandinTotals {
    std::uint32_t leaks;    // blocks allocated and not freed (the kernel frees them now)
    std::uint32_t readers;  // readers opened and not closed
};

// What KernelLoadHook returns, so that the host can tell it was passed through.
inline constexpr std::int32_t kStandinHookResult = 1402;

// Starts a case: fresh allocation count and ids, the file rewound, no readers.
QRB_STANDIN_API void __cdecl StandinBeginCase(const StandinCase* run);
QRB_STANDIN_API void __cdecl StandinEndCase(StandinTotals* totals);
// The address KernelLoadHook last received; null before the first call.
QRB_STANDIN_API void* __cdecl StandinHookEntry();

} // extern "C"
