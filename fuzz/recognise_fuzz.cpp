// Recognition: arbitrary bytes through the info path, recogniseFile then
// fillFileInfoRecord as the filter's fltInfo runs them, and the library's describe().
// Checked: the verdict and every written field against an oracle computed here from the
// raw bytes, not one byte written outside the listed fields (none at all on refusal), no
// allocation, one rewind and one 24-byte read.
//
// Input: byte 0 is the most bytes the file read delivers (0: no limit), byte 1 the value
// the host's record holds before the call, byte 2 bit 0 makes reads claim a byte more
// than asked; the file follows.

#include "checking_host.hpp"
#include "decoder/recognise.hpp"
#include "records/records.hpp"
#include "qrb/info.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using namespace qrb;

constexpr std::size_t kParameterBytes = 3;
constexpr HostHandle kFile = 5;

// A host that only knows how to rewind and read one file; anything else is a fault in
// recognition, which allocates nothing and touches no reader, palette or row.
class InfoHost final : public Host {
public:
    InfoHost(std::span<const std::uint8_t> file, std::uint32_t chunk, bool overReport)
        : file_(file), chunk_(chunk), overReport_(overReport)
    {
    }

    void* allocate(std::uint32_t, AllocationSite) override { refuse("allocate"); }
    void release(void*, AllocationSite) override { refuse("release"); }
    HostHandle openReader(HostHandle) override { refuse("openReader"); }
    void closeReader(HostHandle) override { refuse("closeReader"); }
    void setPalette(const Palette&) override { refuse("setPalette"); }
    std::int32_t imageHeight() override { refuse("imageHeight"); }
    std::uint32_t recordedHeight() override { refuse("recordedHeight"); }
    void setOrientation(std::uint32_t) override { refuse("setOrientation"); }
    void deliverRow(const std::uint8_t*, std::uint32_t, std::int32_t) override { refuse("deliverRow"); }

    void seekToStart(HostHandle file) override
    {
        QRB_FUZZ_CHECK(file == kFile && seeks_ == 0 && reads_ == 0);
        ++seeks_;
        position_ = 0;
    }

    std::int32_t read(HostHandle handle, void* buffer, std::int32_t count) override
    {
        QRB_FUZZ_CHECK(handle == kFile && seeks_ == 1 && reads_ == 0);
        QRB_FUZZ_CHECK(count == static_cast<std::int32_t>(kHeaderSize));
        ++reads_;
        std::size_t n = std::min(static_cast<std::size_t>(count), file_.size() - position_);
        if (chunk_ != 0) {
            n = std::min<std::size_t>(n, chunk_);
        }
        std::memcpy(buffer, file_.data() + position_, n);
        position_ += n;
        delivered_ = n;
        return n != 0 && overReport_ ? count + 1 : static_cast<std::int32_t>(n);
    }

    // What recognition counts as read, and how many of those bytes the host really placed.
    std::size_t counted() const { return overReport_ && delivered_ != 0 ? kHeaderSize : delivered_; }
    std::size_t delivered() const { return delivered_; }
    int reads() const { return reads_; }

private:
    [[noreturn]] static void refuse(const char* what) { fuzz::fail(what, __FILE__, __LINE__); }

    std::span<const std::uint8_t> file_;
    std::uint32_t chunk_;
    bool overReport_;
    std::size_t position_ = 0;
    std::size_t delivered_ = 0;
    int seeks_ = 0;
    int reads_ = 0;
};

std::uint32_t le16(const std::uint8_t* at) { return static_cast<std::uint32_t>(at[0] | (at[1] << 8)); }

std::uint32_t word(const std::vector<std::uint8_t>& record, std::size_t at)
{
    return loadWord(record.data() + at);
}

// The fields fltInfo may write, as [offset, end) ranges of the FileInfoRecord.
bool isListedByte(std::size_t offset)
{
    using namespace file_info;
    constexpr std::size_t nameBytes = 2 * std::size(kCompressionName);  // 16 units and the terminator
    const std::array<std::pair<std::size_t, std::size_t>, 5> ranges{{
        {kFormat, kFormat + 4},
        {kWidth, kBitsPerPixel + 4},
        {kImageSize, kImageSize + 8},
        {kCompression, kCompression + nameBytes},
        {kOrientation, kWord1108 + 4},
    }};
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const auto& r) { return offset >= r.first && offset < r.second; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::array<std::uint8_t, kParameterBytes> p{};
    const std::size_t taken = std::min(size, kParameterBytes);
    std::copy_n(data, taken, p.begin());
    const std::span<const std::uint8_t> file(data + taken, size - taken);

    InfoHost host(file, p[0], (p[2] & 1) != 0);
    const std::vector<std::uint8_t> before(file_info::kRecordSize, p[1]);
    std::vector<std::uint8_t> record = before;
    FileHeader header;
    const bool accepted = recogniseFile(host, kFile, header);
    if (accepted) {
        fillFileInfoRecord(record.data(), header);
    }
    QRB_FUZZ_CHECK(host.reads() == 1);

    // The oracle, from the bytes recognition was handed. A host that claims bytes it did
    // not place leaves their values unknown: then only the verdict's premise is checked.
    const std::size_t counted = host.counted();
    const bool known = host.delivered() == counted;
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::copy_n(file.begin(), host.delivered(), bytes.begin());
    constexpr char refusedPrefix[] = "VESKOCRDocume";
    const bool expected = counted == kHeaderSize && std::memcmp(bytes.data(), "VESK", 4) == 0 && bytes[20] == 1 &&
                          std::memcmp(bytes.data(), refusedPrefix, 13) != 0;
    QRB_FUZZ_CHECK(known ? accepted == expected : !accepted || counted == kHeaderSize);

    for (std::size_t i = 0; i < record.size(); ++i) {
        if (!accepted || !isListedByte(i)) {
            QRB_FUZZ_CHECK(record[i] == before[i]);
        }
    }
    if (accepted && known) {
        using namespace file_info;
        const std::uint32_t width = le16(&bytes[16]);
        const std::uint32_t height = le16(&bytes[18]);
        const std::uint64_t lineBytes = ((width + 31) / 32) * 4;
        const std::uint64_t imageSize = lineBytes * height;
        QRB_FUZZ_CHECK(word(record, kFormat) == 31);
        QRB_FUZZ_CHECK(word(record, kWidth) == width);
        QRB_FUZZ_CHECK(word(record, kHeight) == height);
        QRB_FUZZ_CHECK(word(record, kBitsPerPixel) == 1);
        QRB_FUZZ_CHECK(word(record, kImageSize) == static_cast<std::uint32_t>(imageSize));
        QRB_FUZZ_CHECK(word(record, kImageSize + 4) == static_cast<std::uint32_t>(imageSize >> 32));
        QRB_FUZZ_CHECK(word(record, kOrientation) == ((bytes[21] & 0x20) != 0 ? 1u : 4u));
        QRB_FUZZ_CHECK(word(record, kWord1104) == 0);
        QRB_FUZZ_CHECK(word(record, kWord1108) == 1);
        for (std::size_t unit = 0; unit < std::size(kCompressionName); ++unit) {
            const std::uint32_t stored = le16(&record[kCompression + 2 * unit]);
            QRB_FUZZ_CHECK(stored == static_cast<std::uint32_t>(kCompressionName[unit]));
        }
    }

    // The library's description takes the same path over the whole file.
    const Description info = describe(file);
    const bool wholeHeader = file.size() >= kHeaderSize;
    std::array<std::uint8_t, kHeaderSize> head{};
    std::copy_n(file.begin(), std::min(file.size(), kHeaderSize), head.begin());
    const bool describable = wholeHeader && std::memcmp(head.data(), "VESK", 4) == 0 && head[20] == 1 &&
                             std::memcmp(head.data(), refusedPrefix, 13) != 0;
    QRB_FUZZ_CHECK(bool(info) == describable);
    QRB_FUZZ_CHECK(info.recognition == (!wholeHeader ? Recognition::TooShort : describable ? Recognition::Qrb : Recognition::NotQrb));
    if (info) {
        QRB_FUZZ_CHECK(info->width == le16(&head[16]) && info->height == le16(&head[18]));
        QRB_FUZZ_CHECK(info->orientation == ((head[21] & 0x20) != 0 ? 1u : 4u));
        QRB_FUZZ_CHECK(info->oneIsBlack == ((head[21] & 0x0F) != 0));
        QRB_FUZZ_CHECK(info->narrowRuns == ((head[21] & 0xC0) == 0));
        QRB_FUZZ_CHECK(info->modeWord == le16(&head[22]));
        QRB_FUZZ_CHECK(info->synthesisFlags == (info->modeWord > 1));
        QRB_FUZZ_CHECK(info->fileBytes == file.size() && info->codedBytes == file.size() - kHeaderSize);
    }
    return 0;
}
