#pragma once
// A host for tests: an in-memory file, an allocator that logs and can refuse the K-th
// allocation, reads that can be capped, and every delivered row kept.

#include "host/host.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace qrb::test {

struct DeliveredRow {
    std::int32_t index;
    std::uint32_t flags;
    std::vector<std::uint8_t> bits;  // bytes per line of the row buffer
};

class FakeHost final : public Host {
public:
    static constexpr HostHandle kFile = 1;

    FakeHost(std::vector<std::uint8_t> file, std::int32_t imageHeight, std::uint32_t recordedHeight,
             std::uint32_t bytesPerLine);
    ~FakeHost();

    void* allocate(std::uint32_t size, AllocationSite site) override;
    void release(void* block, AllocationSite site) override;
    void seekToStart(HostHandle file) override;
    std::int32_t read(HostHandle handle, void* buffer, std::int32_t count) override;
    HostHandle openReader(HostHandle file) override;
    void closeReader(HostHandle reader) override;
    void setPalette(const Palette& palette) override { palettes.push_back(palette); }
    std::int32_t imageHeight() override { return imageHeight_; }
    std::uint32_t recordedHeight() override { return recordedHeight_; }
    void setOrientation(std::uint32_t code) override { orientation = code; }
    void deliverRow(const std::uint8_t* row, std::uint32_t flags, std::int32_t index) override;

    // Set-up.
    std::uint32_t refuseAllocation = 0;  // 1-based; 0: none
    std::int32_t readCap = 0;            // reader reads deliver at most this much; 0: no cap
    std::int32_t overReport = 0;         // reader reads report this many bytes more than delivered
    bool failReads = false;              // reader reads report -1, a read error

    // What happened.
    std::vector<std::uint32_t> allocationSizes;  // every call, refused ones included
    std::vector<std::uint32_t> releasedIds;      // ids count successful allocations from 1
    std::vector<std::int32_t> readRequests;      // counts asked through the reader
    std::vector<DeliveredRow> rows;
    std::vector<Palette> palettes;
    std::uint32_t orientation = 0;
    int seeks = 0;
    int readersOpen = 0;
    int readersClosed = 0;
    bool wrongSite = false;  // an allocation named a release's site, or the other way round

    std::size_t liveBlocks() const { return live_.size(); }

private:
    std::vector<std::uint8_t> file_;
    std::int32_t imageHeight_;
    std::uint32_t recordedHeight_;
    std::uint32_t bytesPerLine_;
    std::size_t filePosition_ = 0;
    std::size_t readerPosition_ = 0;
    std::map<void*, std::uint32_t> live_;
    std::uint32_t nextId_ = 1;
};

} // namespace qrb::test
