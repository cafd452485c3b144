#pragma once
// A host for the fuzz targets that serves one file from memory the way a hostile or
// unlucky kernel might (short reads, reads that claim too much, errors, a refused
// allocation, a destination that shrinks or grows between rows) and checks every call
// the decoder makes against the contract of a load. A broken contract aborts the run, so
// libFuzzer reports it like a crash.

#include "decoder/load.hpp"
#include "host/host.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace qrb::fuzz {

[[noreturn]] void fail(const char* what, const char* file, int line);

#define QRB_FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::qrb::fuzz::fail(#condition, __FILE__, __LINE__))

// What the host does besides serving the file.
struct HostScenario {
    std::int32_t imageHeight = 0;          // the destination's height (signed, as the host gives it)
    std::uint32_t recordedHeight = 0;      // the height recognition recorded: decides RowFlags bit 8
    std::uint32_t refuseAllocation = 0;    // the allocation to refuse, counted from 1; 0 refuses none
    std::uint32_t readChunk = 0;           // most bytes one read delivers; 0: no limit
    bool overReport = false;               // every read claims more bytes than it was asked for
    bool errorAtEnd = false;               // -1 instead of 0 once the file is used up
    std::int32_t changeHeightAfter = -1;   // rows delivered after which the height changes; -1: never
    std::int32_t changedHeight = 0;
};

// Every block a load may hold at once: the input buffer, 24 models and 3 row buffers.
std::uint64_t loadMemoryBound(std::uint32_t bytesPerLine);

class CheckingHost final : public Host {
public:
    static constexpr HostHandle kFileHandle = 7;
    static constexpr HostHandle kReaderHandle = 8;

    CheckingHost(std::span<const std::uint8_t> file, const HostScenario& scenario, RowGeometry geometry);
    ~CheckingHost();
    CheckingHost(const CheckingHost&) = delete;
    CheckingHost& operator=(const CheckingHost&) = delete;

    void* allocate(std::uint32_t size, AllocationSite site) override;
    void release(void* block, AllocationSite site) override;
    void seekToStart(HostHandle file) override;
    std::int32_t read(HostHandle handle, void* buffer, std::int32_t count) override;
    HostHandle openReader(HostHandle file) override;
    void closeReader(HostHandle reader) override;
    void setPalette(const Palette& palette) override;
    std::int32_t imageHeight() override { return imageHeight_; }
    std::uint32_t recordedHeight() override { return scenario_.recordedHeight; }
    void setOrientation(std::uint32_t code) override;
    void deliverRow(const std::uint8_t* row, std::uint32_t flags, std::int32_t index) override;

    // The checks that only the end of a load can make: nothing left allocated or open, and
    // a result that matches what the host did to the decoder.
    void checkAfterLoad(const LoadReport& report) const;

    // Each delivered row as the callback saw it: index, then bytes per line bytes.
    const std::vector<std::uint8_t>& deliveredRows() const { return rows_; }
    void keepRows(bool keep) { keepRows_ = keep; }
    std::int32_t rowsSeen() const { return rowsSeen_; }

private:
    struct Block {
        void* address;
        std::uint32_t size;
        bool isRow;
    };

    const Block* liveBlock(const void* address) const;
    bool insideLiveBlock(const void* begin, std::size_t count) const;

    std::span<const std::uint8_t> file_;
    HostScenario scenario_;
    RowGeometry geometry_;
    std::int32_t imageHeight_;
    bool heightChanged_ = false;

    std::vector<Block> live_;
    std::uint32_t allocations_ = 0;
    std::uint32_t releases_ = 0;
    std::uint32_t stateBlocks_ = 0;
    std::uint32_t rowBlocks_ = 0;
    std::uint64_t liveBytes_ = 0;
    std::uint64_t peakBytes_ = 0;
    bool refused_ = false;
    bool refusedBeforeReader_ = false;

    bool readerOpened_ = false;
    bool readerOpen_ = false;
    std::size_t readerPosition_ = 0;
    std::uint32_t readerReads_ = 0;
    bool headerShort_ = false;
    std::int32_t nextAsk_ = 0;       // what the next refill must ask for
    bool readerExhausted_ = false;   // a refill delivered nothing: no more reads

    int palettes_ = 0;
    int orientations_ = 0;

    std::int32_t rowsSeen_ = 0;
    bool keepRows_ = false;
    std::vector<std::uint8_t> rows_;
};

} // namespace qrb::fuzz
