#include "counting_host.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qrb::hardening {

CountingHost::CountingHost(std::span<const std::uint8_t> file, std::int32_t imageHeight, std::uint32_t width,
                           std::uint32_t bytesPerLine)
    : file_(file), imageHeight_(imageHeight), width_(width), bytesPerLine_(bytesPerLine)
{
}

CountingHost::~CountingHost()
{
    for (const Block& block : live_) {
        std::free(const_cast<void*>(block.address));
    }
}

CountingHost::Block* CountingHost::find(const void* address)
{
    for (Block& block : live_) {
        if (block.address == address) {
            return &block;
        }
    }
    return nullptr;
}

std::size_t CountingHost::liveBlocks() const
{
    return static_cast<std::size_t>(
        std::count_if(live_.begin(), live_.end(), [](const Block& b) { return b.address != nullptr; }));
}

void* CountingHost::allocate(std::uint32_t size, AllocationSite)
{
    ++allocationCalls;
    largestRequest = std::max(largestRequest, size);
    if (rowsDelivered > 0) {
        allocatedWhileRowsFlowed = true;
    }
    Block* slot = find(nullptr);
    if (size > largestBlock || slot == nullptr) {
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        *slot = {block, size};
        liveBytes += size;
        peakBytes = std::max(peakBytes, liveBytes);
    }
    return block;
}

void CountingHost::release(void* block, AllocationSite)
{
    Block* found = block == nullptr ? nullptr : find(block);
    if (found == nullptr) {
        return;
    }
    liveBytes -= found->size;
    *found = {};
    std::free(block);
}

std::int32_t CountingHost::read(HostHandle handle, void* buffer, std::int32_t count)
{
    if (handle != kReader || readersOpen == 0 || count <= 0) {
        return 0;
    }
    const std::size_t n = std::min(static_cast<std::size_t>(count), file_.size() - position_);
    if (n != 0) {
        std::memcpy(buffer, file_.data() + position_, n);
    }
    position_ += n;
    return static_cast<std::int32_t>(n);
}

HostHandle CountingHost::openReader(HostHandle)
{
    ++readersOpened;
    ++readersOpen;
    position_ = 0;
    return kReader;
}

void CountingHost::closeReader(HostHandle reader)
{
    if (reader == kReader && readersOpen > 0) {
        --readersOpen;
    }
}

void CountingHost::deliverRow(const std::uint8_t* row, std::uint32_t flags, std::int32_t index)
{
    rowsInOrder = rowsInOrder && index == rowsDelivered && index < imageHeight_;
    std::uint32_t expected = 3;
    if (index == 0) {
        expected |= 4;
    }
    if (index == imageHeight_ - 1) {
        expected |= 8;
    }
    flagsAsExpected = flagsAsExpected && flags == expected;
    const Block* block = find(row);
    rowsInsideBuffers = rowsInsideBuffers && block != nullptr && block->size == bytesPerLine_ + 1;

    const std::uint32_t fullBytes = width_ / 8;
    bool allSet = std::all_of(row, row + fullBytes, [](std::uint8_t b) { return b == 0xFF; });
    if (width_ % 8 != 0) {
        const auto mask = static_cast<std::uint8_t>(0xFF00u >> (width_ % 8));
        allSet = allSet && (row[fullBytes] & mask) == mask;
    }
    rowsAllSet += allSet ? 1 : 0;
    ++rowsDelivered;
}

} // namespace qrb::hardening
