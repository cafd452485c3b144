#include "fake_host.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qrb::test {

namespace {
constexpr HostHandle kReader = 99;
} // namespace

FakeHost::FakeHost(std::vector<std::uint8_t> file, std::int32_t imageHeight, std::uint32_t recordedHeight,
                   std::uint32_t bytesPerLine)
    : file_(std::move(file)), imageHeight_(imageHeight), recordedHeight_(recordedHeight), bytesPerLine_(bytesPerLine)
{
}

FakeHost::~FakeHost()
{
    for (auto& [block, id] : live_) {
        std::free(block);
    }
}

void* FakeHost::allocate(std::uint32_t size, AllocationSite site)
{
    wrongSite = wrongSite || !takesMemory(site);
    allocationSizes.push_back(size);
    if (allocationSizes.size() == refuseAllocation) {
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    live_[block] = nextId_++;
    return block;
}

void FakeHost::release(void* block, AllocationSite site)
{
    wrongSite = wrongSite || takesMemory(site);
    const auto found = live_.find(block);
    releasedIds.push_back(found == live_.end() ? 0 : found->second);
    if (found != live_.end()) {
        live_.erase(found);
        std::free(block);
    }
}

void FakeHost::seekToStart(HostHandle file)
{
    ++seeks;
    if (file == kFile) {
        filePosition_ = 0;
    }
}

std::int32_t FakeHost::read(HostHandle handle, void* buffer, std::int32_t count)
{
    const bool fromReader = handle == kReader;
    std::size_t& position = fromReader ? readerPosition_ : filePosition_;
    if (fromReader) {
        readRequests.push_back(count);
    }
    if (fromReader && failReads) {
        return -1;
    }
    if (count <= 0) {
        return 0;
    }
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), file_.size() - position);
    if (fromReader && readCap > 0) {
        n = std::min<std::size_t>(n, static_cast<std::size_t>(readCap));
    }
    if (n != 0) {
        std::memcpy(buffer, file_.data() + position, n);
    }
    position += n;
    const auto got = static_cast<std::int32_t>(n);
    return fromReader && got > 0 ? got + overReport : got;
}

HostHandle FakeHost::openReader(HostHandle)
{
    ++readersOpen;
    readerPosition_ = 0;
    return kReader;
}

void FakeHost::closeReader(HostHandle reader)
{
    if (reader == kReader) {
        ++readersClosed;
    }
}

void FakeHost::deliverRow(const std::uint8_t* row, std::uint32_t flags, std::int32_t index)
{
    rows.push_back({index, flags, std::vector<std::uint8_t>(row, row + bytesPerLine_)});
}

} // namespace qrb::test
