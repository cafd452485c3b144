#pragma once
// A host for loads of the largest images: it serves a file from memory and counts what
// the decoder holds (live and peak bytes, blocks, readers) and what it delivers (rows in
// order, rows with every pixel set) without keeping the rows themselves. It allocates
// nothing on the heap of its own during a load, so a test can watch the heap for the
// decoder's use of it.

#include "host/host.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace qrb::hardening {

class CountingHost final : public Host {
public:
    static constexpr HostHandle kFile = 3;
    static constexpr HostHandle kReader = 4;

    CountingHost(std::span<const std::uint8_t> file, std::int32_t imageHeight, std::uint32_t width,
                 std::uint32_t bytesPerLine);
    ~CountingHost();
    CountingHost(const CountingHost&) = delete;
    CountingHost& operator=(const CountingHost&) = delete;

    void* allocate(std::uint32_t size, AllocationSite site) override;
    void release(void* block, AllocationSite site) override;
    void seekToStart(HostHandle) override {}
    std::int32_t read(HostHandle handle, void* buffer, std::int32_t count) override;
    HostHandle openReader(HostHandle file) override;
    void closeReader(HostHandle reader) override;
    void setPalette(const Palette&) override {}
    std::int32_t imageHeight() override { return imageHeight_; }
    std::uint32_t recordedHeight() override { return static_cast<std::uint32_t>(imageHeight_); }
    void setOrientation(std::uint32_t) override {}
    void deliverRow(const std::uint8_t* row, std::uint32_t flags, std::int32_t index) override;

    // Blocks larger than this are refused, as a kernel refuses what it cannot give.
    std::uint32_t largestBlock = 64u << 20;

    std::uint32_t allocationCalls = 0;
    std::uint32_t largestRequest = 0;
    std::uint64_t liveBytes = 0;
    std::uint64_t peakBytes = 0;
    std::uint32_t readersOpened = 0;
    std::uint32_t readersOpen = 0;
    std::int32_t rowsDelivered = 0;
    std::int32_t rowsAllSet = 0;      // rows whose every pixel (to the width) is 1
    bool rowsInOrder = true;          // each index the count of rows before it
    bool flagsAsExpected = true;      // 3, plus 4 for row 0 and 8 for the last row
    bool rowsInsideBuffers = true;    // each row the start of a live block of bytes per line + 1
    bool allocatedWhileRowsFlowed = false;

    std::size_t liveBlocks() const;

private:
    struct Block {
        const void* address = nullptr;
        std::uint32_t size = 0;
    };
    Block* find(const void* address);

    std::span<const std::uint8_t> file_;
    std::int32_t imageHeight_;
    std::uint32_t width_;
    std::uint32_t bytesPerLine_;
    std::size_t position_ = 0;
    std::array<Block, 64> live_{};  // a load holds 28 blocks at most
};

} // namespace qrb::hardening
