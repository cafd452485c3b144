#include "checking_host.hpp"

#include "entropy/adaptive_model.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace qrb::fuzz {

namespace {

constexpr std::uint32_t kInputBufferRows = 5;
constexpr std::uint32_t kPairModels = 12;
constexpr std::uint32_t kSmallModels = 12;
constexpr std::uint32_t kStateBlocks = 1 + kPairModels + kSmallModels;
constexpr std::uint32_t kRowBlocks = 3;
constexpr std::int32_t kHeaderReads[] = {4, 18, 2};

} // namespace

void fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: broken invariant: %s\n", file, line, what);
    std::abort();
}

std::uint64_t loadMemoryBound(std::uint32_t bytesPerLine)
{
    return std::uint64_t{kInputBufferRows} * bytesPerLine + kPairModels * sizeof(PairModel) +
           kSmallModels * sizeof(SmallModel) + kRowBlocks * (std::uint64_t{bytesPerLine} + 1);
}

CheckingHost::CheckingHost(std::span<const std::uint8_t> file, const HostScenario& scenario, RowGeometry geometry)
    : file_(file), scenario_(scenario), geometry_(geometry), imageHeight_(scenario.imageHeight)
{
    const std::uint64_t capacity = std::uint64_t{kInputBufferRows} * geometry.bytesPerLine;
    nextAsk_ = capacity > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                   ? 0
                   : static_cast<std::int32_t>(capacity);
}

CheckingHost::~CheckingHost()
{
    for (const Block& block : live_) {
        std::free(block.address);
    }
}

const CheckingHost::Block* CheckingHost::liveBlock(const void* address) const
{
    const auto found = std::find_if(live_.begin(), live_.end(), [&](const Block& b) { return b.address == address; });
    return found == live_.end() ? nullptr : &*found;
}

bool CheckingHost::insideLiveBlock(const void* begin, std::size_t count) const
{
    const auto* first = static_cast<const std::uint8_t*>(begin);
    return std::any_of(live_.begin(), live_.end(), [&](const Block& b) {
        const auto* start = static_cast<const std::uint8_t*>(b.address);
        return first >= start && first + count <= start + b.size;
    });
}

void* CheckingHost::allocate(std::uint32_t size, AllocationSite site)
{
    QRB_FUZZ_CHECK(takesMemory(site));
    QRB_FUZZ_CHECK(rowsSeen_ == 0);  // nothing is allocated once rows flow
    QRB_FUZZ_CHECK(!refused_);       // a refusal ends the load
    ++allocations_;
    const bool isRow = readerOpened_;
    if (isRow) {
        // The three row buffers, after the header has been read in full.
        QRB_FUZZ_CHECK(readerOpen_ && readerReads_ >= 3 && !headerShort_);
        QRB_FUZZ_CHECK(size == geometry_.bytesPerLine + 1);
        QRB_FUZZ_CHECK(rowBlocks_ < kRowBlocks);
    } else {
        // The decoder state: the input buffer, then twelve pair models, then twelve small ones.
        QRB_FUZZ_CHECK(stateBlocks_ < kStateBlocks);
        if (stateBlocks_ == 0) {
            QRB_FUZZ_CHECK(size == kInputBufferRows * geometry_.bytesPerLine);
        } else if (stateBlocks_ <= kPairModels) {
            QRB_FUZZ_CHECK(size == sizeof(PairModel));
        } else {
            QRB_FUZZ_CHECK(size == sizeof(SmallModel));
        }
    }
    if (allocations_ == scenario_.refuseAllocation) {
        refused_ = true;
        refusedBeforeReader_ = !readerOpened_;
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    QRB_FUZZ_CHECK(block != nullptr);
    // Fresh memory holds junk, as a real kernel's would; the decoder must not rely on it.
    std::memset(block, 0xA5, size == 0 ? 1 : size);
    live_.push_back({block, size, isRow});
    (isRow ? rowBlocks_ : stateBlocks_) += 1;
    liveBytes_ += size;
    peakBytes_ = std::max(peakBytes_, liveBytes_);
    return block;
}

void CheckingHost::release(void* block, AllocationSite site)
{
    QRB_FUZZ_CHECK(!takesMemory(site));
    const Block* found = liveBlock(block);
    QRB_FUZZ_CHECK(found != nullptr);  // no double release, no foreign block
    // Each group goes back in the order it was obtained.
    const auto oldest =
        std::find_if(live_.begin(), live_.end(), [&](const Block& b) { return b.isRow == found->isRow; });
    QRB_FUZZ_CHECK(oldest->address == block);
    // Row buffers go before the reader is closed, the decoder state after.
    QRB_FUZZ_CHECK(found->isRow == readerOpen_);
    ++releases_;
    liveBytes_ -= found->size;
    std::free(block);
    live_.erase(oldest);
}

void CheckingHost::seekToStart(HostHandle)
{
    fail("a load never rewinds the file", __FILE__, __LINE__);
}

std::int32_t CheckingHost::read(HostHandle handle, void* buffer, std::int32_t count)
{
    QRB_FUZZ_CHECK(handle == kReaderHandle && readerOpen_);  // a load reads through its reader only
    QRB_FUZZ_CHECK(!readerExhausted_);                       // nothing is asked after the data ended
    QRB_FUZZ_CHECK(count >= 0);  // 0 only from an input buffer of 0 bytes (0 bytes per line)
    ++readerReads_;
    if (readerReads_ <= 3) {
        QRB_FUZZ_CHECK(count == kHeaderReads[readerReads_ - 1]);
    } else {
        // A refill: into the input buffer, asking for what the previous one delivered.
        QRB_FUZZ_CHECK(!live_.empty() && live_.front().address == buffer && !live_.front().isRow);
        QRB_FUZZ_CHECK(count == nextAsk_);
        QRB_FUZZ_CHECK(insideLiveBlock(buffer, static_cast<std::size_t>(count)));
    }

    std::size_t n = std::min(static_cast<std::size_t>(count), file_.size() - readerPosition_);
    if (scenario_.readChunk != 0) {
        n = std::min<std::size_t>(n, scenario_.readChunk);
    }
    if (n != 0) {
        std::memcpy(buffer, file_.data() + readerPosition_, n);
    }
    readerPosition_ += n;
    std::int32_t reported = static_cast<std::int32_t>(n);
    if (n == 0 && scenario_.errorAtEnd) {
        reported = -1;
    } else if (n != 0 && scenario_.overReport) {
        reported = count + 1;
    }

    const std::int32_t counted = reported > count ? count : reported;
    if (readerReads_ <= 3) {
        headerShort_ = headerShort_ || counted != count;
    } else if (counted > 0) {
        nextAsk_ = counted;
    } else {
        readerExhausted_ = true;
    }
    return reported;
}

HostHandle CheckingHost::openReader(HostHandle file)
{
    QRB_FUZZ_CHECK(file == kFileHandle);
    QRB_FUZZ_CHECK(!readerOpened_);                  // one reader per load
    QRB_FUZZ_CHECK(stateBlocks_ == kStateBlocks);    // after the state is complete
    readerOpened_ = true;
    readerOpen_ = true;
    return kReaderHandle;
}

void CheckingHost::closeReader(HostHandle reader)
{
    QRB_FUZZ_CHECK(reader == kReaderHandle && readerOpen_);
    readerOpen_ = false;
}

void CheckingHost::setPalette(const Palette& palette)
{
    QRB_FUZZ_CHECK(readerOpen_ && readerReads_ == 3 && !headerShort_);
    QRB_FUZZ_CHECK(++palettes_ == 1);
    constexpr Palette blackFirst{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};
    constexpr Palette whiteFirst{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
    QRB_FUZZ_CHECK(palette == blackFirst || palette == whiteFirst);
}

void CheckingHost::setOrientation(std::uint32_t code)
{
    QRB_FUZZ_CHECK(readerOpen_ && readerReads_ == 3 && !headerShort_);
    QRB_FUZZ_CHECK(++orientations_ == 1);
    QRB_FUZZ_CHECK(code == 1 || code == 4);
}

void CheckingHost::deliverRow(const std::uint8_t* row, std::uint32_t flags, std::int32_t index)
{
    QRB_FUZZ_CHECK(readerOpen_ && rowBlocks_ == kRowBlocks && palettes_ == 1);
    QRB_FUZZ_CHECK(index == rowsSeen_);      // increasing, each index once, from 0
    QRB_FUZZ_CHECK(index < imageHeight_);    // never more rows than the destination takes
    std::uint32_t expected = 1 | 2;
    if (index == 0) {
        expected |= 4;
    }
    if (static_cast<std::uint32_t>(index) == scenario_.recordedHeight - 1) {
        expected |= 8;
    }
    QRB_FUZZ_CHECK(flags == expected);
    const Block* block = liveBlock(row);
    QRB_FUZZ_CHECK(block != nullptr && block->isRow);  // a whole live row buffer
    // Every byte of the row is readable; the spare byte after the line is never cleared.
    unsigned sum = 0;
    for (std::uint32_t i = 0; i <= geometry_.bytesPerLine; ++i) {
        sum += row[i];
    }
    QRB_FUZZ_CHECK(row[geometry_.bytesPerLine] == 0xFF);
    QRB_FUZZ_CHECK(sum <= 255u * (geometry_.bytesPerLine + 1));
    if (keepRows_) {
        rows_.insert(rows_.end(), row, row + geometry_.bytesPerLine);
    }
    ++rowsSeen_;
    if (rowsSeen_ == scenario_.changeHeightAfter) {
        imageHeight_ = scenario_.changedHeight;
        heightChanged_ = true;
    }
}

void CheckingHost::checkAfterLoad(const LoadReport& report) const
{
    const auto result = static_cast<std::int32_t>(report.result);
    QRB_FUZZ_CHECK(result == 1 || result == 0 || result == -1 || result == -7);
    QRB_FUZZ_CHECK(live_.empty());   // every block released
    QRB_FUZZ_CHECK(!readerOpen_);    // the reader closed
    QRB_FUZZ_CHECK(allocations_ - (refused_ ? 1 : 0) == releases_);
    QRB_FUZZ_CHECK(peakBytes_ <= loadMemoryBound(geometry_.bytesPerLine));
    QRB_FUZZ_CHECK(report.rowsDelivered == rowsSeen_);
    QRB_FUZZ_CHECK(report.rowsDecoded >= 0 && report.rowsDecoded <= report.rowsDelivered);

    const bool inputTooLarge = std::uint64_t{kInputBufferRows} * geometry_.bytesPerLine >
                               static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    switch (report.result) {
    case LoadResult::NoMemory:
        QRB_FUZZ_CHECK(refused_ || (inputTooLarge && allocations_ == 0));
        QRB_FUZZ_CHECK(rowsSeen_ == 0);
        QRB_FUZZ_CHECK(!refusedBeforeReader_ || !readerOpened_);
        break;
    case LoadResult::HeaderIncomplete:
        QRB_FUZZ_CHECK(!refused_ && headerShort_);
        QRB_FUZZ_CHECK(rowsSeen_ == 0 && rowBlocks_ == 0 && palettes_ == 0 && orientations_ == 0);
        break;
    case LoadResult::InvalidMode:
    case LoadResult::Done:
        QRB_FUZZ_CHECK(!refused_ && !headerShort_);
        QRB_FUZZ_CHECK(allocations_ == kStateBlocks + kRowBlocks && palettes_ == 1 && orientations_ == 1);
        break;
    }
    if (report.result == LoadResult::InvalidMode) {
        QRB_FUZZ_CHECK(report.rowsDecoded == rowsSeen_);  // no row repeated after a refusal
    }
    if (report.result == LoadResult::Done && !report.dataEnded && !heightChanged_) {
        QRB_FUZZ_CHECK(rowsSeen_ == std::max(imageHeight_, 0));  // the whole image
    }
    if (report.result == LoadResult::Done && report.dataEnded) {
        QRB_FUZZ_CHECK(rowsSeen_ <= report.rowsDecoded + 1);  // at most one repeated row
    }
}

} // namespace qrb::fuzz
