#include "dll/kernel_host.hpp"

#include "dll/kernel_imports.hpp"
#include "records/kernel_calls.hpp"
#include "records/records.hpp"

namespace qrb::win32 {

namespace {

// wchar_t is 16 bits on Windows: the kernel's wide strings are the decoder's UTF-16 ones.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The kind of block KernelAlloc is asked for: always 1.
constexpr std::uint32_t kAllocKind = 1;

} // namespace

KernelHost::KernelHost(const LoadRequest& request)
    : fileInfo_(request.fileInfo), descriptor_(request.descriptor), rowCallback_(request.rowCallback),
      user_(request.user)
{
}

// Every call names the filter's source file and the site's line.
void* KernelHost::allocate(std::uint32_t size, AllocationSite site)
{
    return KernelAlloc(size, kAllocKind, lineOf(site), wide(kSourceFile));
}

void KernelHost::release(void* block, AllocationSite site)
{
    KernelFree(block, lineOf(site), wide(kSourceFile));
}

void KernelHost::seekToStart(HostHandle file) { KernelSeek(file, 0, 0, 0); }

std::int32_t KernelHost::read(HostHandle handle, void* buffer, std::int32_t count)
{
    return KernelRead(handle, buffer, count);
}

HostHandle KernelHost::openReader(HostHandle file)
{
    return KernelOpenReader(file, kReaderBufferArg, kReaderBlockArg);
}

void KernelHost::closeReader(HostHandle reader) { KernelCloseReader(reader); }

void KernelHost::setPalette(const Palette& palette)
{
    KernelSetPalette(descriptor_, palette.data(), loadWord(descriptor_ + image_descriptor::kPaletteWord));
}

// Both heights are read from the records at every call: the host may change them.
std::int32_t KernelHost::imageHeight()
{
    return static_cast<std::int32_t>(loadWord(descriptor_ + image_descriptor::kHeight));
}

std::uint32_t KernelHost::recordedHeight() { return loadWord(fileInfo_ + file_info::kHeight); }

void KernelHost::setOrientation(std::uint32_t code) { storeWord(descriptor_ + image_descriptor::kOrientation, code); }

void KernelHost::deliverRow(const std::uint8_t* row, std::uint32_t flags, std::int32_t index)
{
    constexpr std::uint32_t kRowsPerCall = 1;
    rowCallback_(fileInfo_, descriptor_, row, flags, index, kRowsPerCall, user_);
}

} // namespace qrb::win32
