#pragma once
// A host over one file held in memory, with the C++ allocator: what the library's own API
// decodes through. Rows go to deliverRow, which each user of it supplies.

#include "host/host.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace qrb {

class MemoryHost : public Host {
public:
    static constexpr HostHandle kFileHandle = 1;

    MemoryHost(std::span<const std::uint8_t> file, std::int32_t imageHeight, std::uint32_t recordedHeight)
        : file_(file), imageHeight_(imageHeight), recordedHeight_(recordedHeight)
    {
    }

    void* allocate(std::uint32_t size, AllocationSite site) override;
    void release(void* block, AllocationSite site) override;
    void seekToStart(HostHandle file) override;
    std::int32_t read(HostHandle handle, void* buffer, std::int32_t count) override;
    HostHandle openReader(HostHandle file) override;
    void closeReader(HostHandle reader) override;
    void setPalette(const Palette& palette) override { palette_ = palette; }
    std::int32_t imageHeight() override { return imageHeight_; }
    std::uint32_t recordedHeight() override { return recordedHeight_; }
    void setOrientation(std::uint32_t code) override { orientation_ = code; }

    const Palette& palette() const { return palette_; }
    std::uint32_t orientation() const { return orientation_; }
    int openReaders() const { return openReaders_; }
    // Bytes handed out through the last reader opened (0 when none was).
    std::size_t readerPosition() const { return positions_.size() > 1 ? positions_.back() : 0; }

protected:
    ~MemoryHost() = default;

private:
    // Position of the file handle (index 0) and of each reader opened so far.
    std::size_t* positionOf(HostHandle handle);

    std::span<const std::uint8_t> file_;
    std::int32_t imageHeight_;
    std::uint32_t recordedHeight_;
    std::vector<std::size_t> positions_{0};
    std::vector<bool> readerOpen_{false};
    int openReaders_ = 0;
    Palette palette_{};
    std::uint32_t orientation_ = 0;
};

} // namespace qrb
