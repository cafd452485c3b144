// Our stand-in for the host kernel, for running the filter where the real one is not: a
// tracked allocator that can refuse one allocation, file handles with a seek position,
// buffered readers that start at byte 0 and can deliver short reads, a palette recorder
// and the load hook. Every service call becomes a line of the host-contract trace.

#define QRB_KERNEL_API
#define QRB_STANDIN_API
#include "dll/kernel_imports.hpp"
#include "kernel/kernel_control.hpp"

#include "records/kernel_calls.hpp"
#include "trace/trace_lines.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct Reader {
    std::size_t position = 0;
    bool open = true;
};

struct Kernel {
    StandinCase run{};
    std::size_t filePosition = 0;
    std::vector<Reader> readers;
    std::map<void*, std::uint32_t> live;  // block -> allocation id
    std::uint32_t allocCalls = 0;
    std::uint32_t allocIds = 0;
    void* hookEntry = nullptr;
};

// The services carry no context, so what they work on has to live in the library between
// calls: the case the test host has begun and the address the load hook received.
Kernel kernel;

void line(const std::string& text)
{
    if (kernel.run.sink != nullptr) {
        kernel.run.sink(kernel.run.sinkContext, text.c_str());
    }
}

std::string badFile(const wchar_t* file)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const bool named = file != nullptr &&
                       std::memcmp(file, qrb::win32::kSourceFile, sizeof qrb::win32::kSourceFile) == 0;
    return named ? "" : " badfile";
}

Reader* reader(std::uint32_t handle)
{
    const std::uint32_t first = kernel.run.fileHandle + 1;
    if (handle < first || handle - first >= kernel.readers.size()) {
        return nullptr;
    }
    Reader& found = kernel.readers[handle - first];
    return found.open ? &found : nullptr;
}

} // namespace

extern "C" {

void* __cdecl KernelAlloc(std::uint32_t size, std::uint32_t kind, std::uint32_t, const wchar_t* file)
{
    // A kind other than 1 cannot appear in a conforming trace, so the line says so.
    const std::string suffix = (kind == 1 ? "" : " badkind") + badFile(file);
    ++kernel.allocCalls;
    void* block = kernel.allocCalls == kernel.run.failAlloc ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        line("alloc " + std::to_string(size) + " -> null" + suffix);
        return nullptr;
    }
    kernel.live[block] = ++kernel.allocIds;
    line("alloc " + std::to_string(size) + " -> " + std::to_string(kernel.allocIds) + suffix);
    return block;
}

std::int32_t __cdecl KernelFree(void* block, std::uint32_t, const wchar_t* file)
{
    const auto found = kernel.live.find(block);
    if (found == kernel.live.end()) {
        line("free bad" + badFile(file));
        return 0;
    }
    line("free " + std::to_string(found->second) + badFile(file));
    kernel.live.erase(found);
    std::free(block);
    return 1;
}

std::int32_t __cdecl KernelSeek(std::uint32_t file, std::uint32_t offset, std::uint32_t high, std::uint32_t origin)
{
    line("seek " + std::to_string(offset) + " " + std::to_string(high) + " " + std::to_string(origin));
    if (file == kernel.run.fileHandle) {
        kernel.filePosition = 0;
    }
    return 0;
}

std::int32_t __cdecl KernelRead(std::uint32_t handle, void* buffer, std::int32_t count)
{
    const bool fromFile = handle == kernel.run.fileHandle;
    Reader* through = fromFile ? nullptr : reader(handle);
    std::size_t* position = fromFile ? &kernel.filePosition : through != nullptr ? &through->position : nullptr;
    std::int32_t got = 0;
    if (position != nullptr && count > 0) {
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), kernel.run.size - *position);
        if (!fromFile && kernel.run.readChunk != 0) {
            n = std::min<std::size_t>(n, kernel.run.readChunk);
        }
        if (n != 0) {
            std::memcpy(buffer, kernel.run.data + *position, n);
        }
        *position += n;
        got = static_cast<std::int32_t>(n);
    }
    line(std::string(fromFile ? "read file " : "read reader ") + std::to_string(count) + " -> " + std::to_string(got));
    return got;
}

std::uint32_t __cdecl KernelOpenReader(std::uint32_t file, std::uint32_t bufferSize, std::uint32_t blockSize)
{
    line("open " + std::to_string(bufferSize) + " " + std::to_string(blockSize));
    if (file != kernel.run.fileHandle) {
        return 0;
    }
    kernel.readers.push_back(Reader{});
    return kernel.run.fileHandle + static_cast<std::uint32_t>(kernel.readers.size());
}

std::int32_t __cdecl KernelCloseReader(std::uint32_t handle)
{
    line("close");
    if (Reader* closing = reader(handle)) {
        closing->open = false;
    }
    return 0;
}

std::int32_t __cdecl KernelSetPalette(std::uint8_t* descriptor, const std::uint8_t* palette, std::uint32_t word40)
{
    line(qrb::trace::paletteLine(palette, word40) + (descriptor == kernel.run.descriptor ? "" : " baddesc"));
    return 1;
}

std::int32_t __cdecl KernelLoadHook(void* entry)
{
    kernel.hookEntry = entry;
    return kStandinHookResult;
}

void __cdecl StandinBeginCase(const StandinCase* run)
{
    kernel.run = *run;
    kernel.filePosition = 0;
    kernel.readers.clear();
    kernel.live.clear();
    kernel.allocCalls = 0;
    kernel.allocIds = 0;
}

void __cdecl StandinEndCase(StandinTotals* totals)
{
    totals->leaks = static_cast<std::uint32_t>(kernel.live.size());
    totals->readers = static_cast<std::uint32_t>(
        std::count_if(kernel.readers.begin(), kernel.readers.end(), [](const Reader& r) { return r.open; }));
    for (const auto& [block, id] : kernel.live) {
        std::free(block);
    }
    kernel.live.clear();
    kernel.readers.clear();
    kernel.run = StandinCase{};
}

void* __cdecl StandinHookEntry() { return kernel.hookEntry; }

} // extern "C"
