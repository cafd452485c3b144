#include "host/filter_library.hpp"

namespace qrb::win32 {

namespace {

template <typename Entry>
bool lookUp(HMODULE module, const char* name, Entry& entry, std::string& error)
{
    entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (entry == nullptr) {
        error += std::string(error.empty() ? "" : ", ") + "no export " + name;
    }
    return entry != nullptr;
}

DWORD WINAPI idleThread(LPVOID) { return 0; }

// Starts and ends a thread, so that the loaded filter is told of both.
bool runThread()
{
    HANDLE thread = CreateThread(nullptr, 0, idleThread, nullptr, 0, nullptr);
    if (thread == nullptr) {
        return false;
    }
    const bool ended = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

// The filter's entry routine, found through its PE header.
using EntryRoutine = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
EntryRoutine entryRoutine(HMODULE module)
{
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const DWORD offset = nt->OptionalHeader.AddressOfEntryPoint;
    return offset == 0 ? nullptr : reinterpret_cast<EntryRoutine>(reinterpret_cast<std::uintptr_t>(base + offset));
}

std::string step(const char* name, bool ok) { return std::string(name) + (ok ? " ok\n" : " failed\n"); }

} // namespace

bool loadFilter(FilterLibrary& filter, std::string& error)
{
    filter = FilterLibrary{};
    filter.module = LoadLibraryW(kFilterName);
    if (filter.module == nullptr) {
        error = "LoadLibrary(qrbfilter.dll) failed, error " + std::to_string(GetLastError());
        return false;
    }
    error.clear();
    bool found = lookUp(filter.module, "fltInfo", filter.info, error);
    found = lookUp(filter.module, "fltLoad", filter.load, error) && found;
    found = lookUp(filter.module, "_VESK_Load@0", filter.veskLoad, error) && found;
    return found;
}

std::string lifecycleLines(FilterLibrary& filter)
{
    std::string lines;
    const bool freed = FreeLibrary(filter.module) != 0;
    filter = FilterLibrary{};
    lines += step("unload", freed && GetModuleHandleW(kFilterName) == nullptr);

    std::string error;
    const bool reloaded = loadFilter(filter, error);
    lines += step("reload", reloaded);
    if (!reloaded) {
        return lines + "error " + error + "\n";
    }
    lines += step("thread", runThread());

    // The entry routine does nothing, so it may be called with every notification; each
    // must report success. Order: process detach, attach, thread attach, thread detach.
    const EntryRoutine entry = entryRoutine(filter.module);
    bool allSucceed = entry != nullptr;
    for (DWORD reason : {DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH}) {
        allSucceed = allSucceed && entry(filter.module, reason, nullptr) == TRUE;
    }
    lines += step("notifications", allSucceed);

    const bool freedAgain = FreeLibrary(filter.module) != 0;
    filter = FilterLibrary{};
    lines += step("unload", freedAgain && GetModuleHandleW(kFilterName) == nullptr);
    return lines;
}

} // namespace qrb::win32
