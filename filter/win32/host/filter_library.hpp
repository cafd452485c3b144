#pragma once
// The filter DLL as a host finds it: loaded by name, its three exports looked up by name.

#include "dll/host_records.hpp"

#include <windows.h>

#include <cstdint>
#include <string>

namespace qrb::win32 {

inline constexpr const wchar_t* kFilterName = L"qrbfilter.dll";

using FltInfo = std::int32_t(__cdecl*)(InfoRequest*);
using FltLoad = std::int32_t(__cdecl*)(LoadRequest*);
using VeskLoad = std::int32_t(__stdcall*)();

struct FilterLibrary {
    HMODULE module = nullptr;
    FltInfo info = nullptr;
    FltLoad load = nullptr;
    VeskLoad veskLoad = nullptr;
};

// False, with `error` set, when the DLL does not load or lacks an export.
bool loadFilter(FilterLibrary& filter, std::string& error);

// Unloads the filter, loads it again, runs a thread while it is loaded, calls its entry
// routine with each notification and unloads it once more: one line per step, ending
// with "ok" or saying what went wrong.
std::string lifecycleLines(FilterLibrary& filter);

} // namespace qrb::win32
