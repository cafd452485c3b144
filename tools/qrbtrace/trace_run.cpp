#include "qrbtrace/trace_run.hpp"

#include "decoder/load.hpp"
#include "decoder/recognise.hpp"
#include "records/kernel_calls.hpp"
#include "records/records.hpp"
#include "trace/trace_lines.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace qrb::trace {

namespace {

constexpr HostHandle kFileHandle = 7;
constexpr std::uint8_t kRecordFiller = 0xA5;

// A host kernel of our own that records every call as a trace line.
class TraceHost final : public Host {
public:
    TraceHost(std::span<const std::uint8_t> file, const Scenario& scenario, std::uint8_t* record,
              std::string& out)
        : file_(file), scenario_(scenario), record_(record), out_(out)
    {
    }

    ~TraceHost()
    {
        for (auto& [block, id] : live_) {
            std::free(block);
        }
    }

    void startLoad(std::int32_t height, std::uint32_t width, std::uint32_t bytesPerLine)
    {
        loading_ = true;
        imageHeight_ = height;
        width_ = width;
        bytesPerLine_ = bytesPerLine;
    }

    void* allocate(std::uint32_t size, AllocationSite site) override
    {
        ++allocCalls_;
        if (allocCalls_ == scenario_.failAlloc) {
            line("alloc " + std::to_string(size) + " -> null" + badSite(site, true));
            return nullptr;
        }
        void* block = std::malloc(size == 0 ? 1 : size);
        if (block == nullptr) {
            line("alloc " + std::to_string(size) + " -> null" + badSite(site, true));
            return nullptr;
        }
        live_[block] = ++allocIds_;
        line("alloc " + std::to_string(size) + " -> " + std::to_string(allocIds_) + badSite(site, true));
        return block;
    }

    void release(void* block, AllocationSite site) override
    {
        const auto found = live_.find(block);
        if (found == live_.end()) {
            line("free bad" + badSite(site, false));
            return;
        }
        line("free " + std::to_string(found->second) + badSite(site, false));
        live_.erase(found);
        std::free(block);
    }

    void seekToStart(HostHandle file) override
    {
        line("seek 0 0 0");
        if (file == kFileHandle) {
            filePosition_ = 0;
        }
    }

    std::int32_t read(HostHandle handle, void* buffer, std::int32_t count) override
    {
        const bool fromFile = handle == kFileHandle;
        std::size_t* position = fromFile ? &filePosition_ : readerPosition(handle);
        std::int32_t got = 0;
        if (position != nullptr && count > 0) {
            std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), file_.size() - *position);
            if (!fromFile && scenario_.readChunk != 0) {
                n = std::min<std::size_t>(n, scenario_.readChunk);
            }
            if (n != 0) {
                std::memcpy(buffer, file_.data() + *position, n);
            }
            *position += n;
            got = static_cast<std::int32_t>(n);
        }
        line(std::string(fromFile ? "read file " : "read reader ") + std::to_string(count) + " -> " +
             std::to_string(got));
        return got;
    }

    HostHandle openReader(HostHandle file) override
    {
        line("open " + std::to_string(win32::kReaderBufferArg) + " " + std::to_string(win32::kReaderBlockArg));
        if (file != kFileHandle) {
            return 0;
        }
        readers_.push_back({0, true});
        return kFileHandle + static_cast<HostHandle>(readers_.size());
    }

    void closeReader(HostHandle reader) override
    {
        line("close");
        if (readerPosition(reader) != nullptr) {
            readers_[reader - kFileHandle - 1].open = false;
        }
    }

    void setPalette(const Palette& palette) override { line(paletteLine(palette.data(), scenario_.word40)); }

    std::int32_t imageHeight() override { return imageHeight_; }
    std::uint32_t recordedHeight() override { return loadWord(record_ + file_info::kHeight); }
    void setOrientation(std::uint32_t code) override { orientation_ = code; }

    void deliverRow(const std::uint8_t* row, std::uint32_t flags, std::int32_t index) override
    {
        line(rowLine(index, flags, 1, scenario_.user, rowDigest(row, bytesPerLine_, width_)));
    }

    void finish(LoadResult result)
    {
        line("result " + std::to_string(static_cast<std::int32_t>(result)));
        line(orientation_ ? "orientation " + std::to_string(*orientation_) : std::string("orientation untouched"));
        line("leaks " + std::to_string(live_.size()));
        const auto open = std::count_if(readers_.begin(), readers_.end(), [](const Reader& r) { return r.open; });
        line("readers " + std::to_string(open));
    }

    void line(const std::string& text)
    {
        out_ += text;
        out_ += '\n';
    }

private:
    struct Reader {
        std::size_t position;
        bool open;
    };

    // The kernel sees the source file the filter names for the site; a site of the other
    // kind (a release's for an allocation) would name the wrong line, as a bad file would.
    static std::string badSite(AllocationSite site, bool allocating)
    {
        return takesMemory(site) == allocating ? "" : " badfile";
    }

    std::size_t* readerPosition(HostHandle handle)
    {
        if (handle <= kFileHandle || handle - kFileHandle > readers_.size()) {
            return nullptr;
        }
        Reader& reader = readers_[handle - kFileHandle - 1];
        return reader.open ? &reader.position : nullptr;
    }

    std::span<const std::uint8_t> file_;
    const Scenario& scenario_;
    std::uint8_t* record_;
    std::string& out_;
    std::size_t filePosition_ = 0;
    std::vector<Reader> readers_;
    std::map<void*, std::uint32_t> live_;
    std::uint32_t allocCalls_ = 0;
    std::uint32_t allocIds_ = 0;
    bool loading_ = false;
    std::int32_t imageHeight_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t bytesPerLine_ = 0;
    std::optional<std::uint32_t> orientation_;
};

// The header fields as they stand in the file, missing bytes read as 0: what a host that
// loads a refused file anyway puts in the record.
FileHeader rawHeader(std::span<const std::uint8_t> file)
{
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::copy_n(file.begin(), std::min(file.size(), kHeaderSize), bytes.begin());
    return parseHeader(bytes);
}

} // namespace

std::string traceFile(std::span<const std::uint8_t> file, const Scenario& scenario)
{
    std::string out;
    std::vector<std::uint8_t> record(file_info::kRecordSize, kRecordFiller);
    const std::vector<std::uint8_t> before = record;
    TraceHost host(file, scenario, record.data(), out);

    FileHeader header;
    const bool accepted = recogniseFile(host, kFileHandle, header);
    if (accepted) {
        fillFileInfoRecord(record.data(), header);
    }
    host.line(accepted ? "info 1" : "info 0");
    if (accepted) {
        host.line(recordLine(record.data()));
        host.line("extra " + std::to_string(changedOutsideFields(before.data(), record.data(), record.size())));
    } else {
        const std::size_t touched = changedBytes(before.data(), record.data(), record.size());
        host.line(touched == 0 ? std::string("untouched") : "touched " + std::to_string(touched));
    }
    if (scenario.infoOnly || (!accepted && !scenario.forceLoad)) {
        return out;
    }
    if (!accepted) {
        header = rawHeader(file);
        fillFileInfoRecord(record.data(), header);
    }
    if (scenario.infoHeight) {
        storeWord(record.data() + file_info::kHeight, *scenario.infoHeight);
    }

    const std::uint32_t width = scenario.descWidth.value_or(header.width);
    const std::int32_t height = scenario.descHeight.value_or(header.height);
    const std::uint32_t bytesPerLine = scenario.bytesPerLine.value_or(paddedBytesPerLine(width));
    host.line("load");
    host.startLoad(height, width, bytesPerLine);
    const LoadReport report = loadImage(host, kFileHandle, loadGeometry(width, bytesPerLine));
    host.finish(report.result);
    return out;
}

} // namespace qrb::trace
