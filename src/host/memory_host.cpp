#include "host/memory_host.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qrb {

void* MemoryHost::allocate(std::uint32_t size, AllocationSite)
{
    return std::malloc(size == 0 ? 1 : size);
}

void MemoryHost::release(void* block, AllocationSite) { std::free(block); }

std::size_t* MemoryHost::positionOf(HostHandle handle)
{
    if (handle == kFileHandle) {
        return &positions_[0];
    }
    const std::size_t reader = handle - kFileHandle;
    if (handle <= kFileHandle || reader >= positions_.size() || !readerOpen_[reader]) {
        return nullptr;
    }
    return &positions_[reader];
}

void MemoryHost::seekToStart(HostHandle file)
{
    if (file == kFileHandle) {
        positions_[0] = 0;
    }
}

std::int32_t MemoryHost::read(HostHandle handle, void* buffer, std::int32_t count)
{
    std::size_t* position = positionOf(handle);
    if (position == nullptr || count <= 0) {
        return 0;
    }
    const std::size_t n = std::min(static_cast<std::size_t>(count), file_.size() - *position);
    if (n != 0) {
        std::memcpy(buffer, file_.data() + *position, n);
    }
    *position += n;
    return static_cast<std::int32_t>(n);
}

HostHandle MemoryHost::openReader(HostHandle file)
{
    if (file != kFileHandle) {
        return 0;
    }
    positions_.push_back(0);
    readerOpen_.push_back(true);
    ++openReaders_;
    return kFileHandle + static_cast<HostHandle>(positions_.size() - 1);
}

void MemoryHost::closeReader(HostHandle reader)
{
    if (positionOf(reader) != nullptr && reader != kFileHandle) {
        readerOpen_[reader - kFileHandle] = false;
        --openReaders_;
    }
}

} // namespace qrb
