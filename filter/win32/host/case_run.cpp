#include "host/case_run.hpp"

#include "format/header.hpp"
#include "records/records.hpp"
#include "kernel/kernel_control.hpp"
#include "trace/trace_lines.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qrb::win32 {

namespace {

constexpr std::uint32_t kFileHandle = 7;
// Every host record starts filled with this byte, so that changed bytes can be counted and
// an unwritten orientation seen.
constexpr std::uint8_t kRecordFiller = 0xA5;
constexpr std::uint32_t kFillerWord = 0xA5A5A5A5;

// The records of one case and the trace they produce.
struct CaseRecords {
    std::vector<std::uint8_t> fileInfo = std::vector<std::uint8_t>(file_info::kRecordSize, kRecordFiller);
    std::array<std::uint8_t, image_descriptor::kRecordSize> descriptor{};
    std::uint32_t width = 0;         // the digest's width and bytes per line: the descriptor's
    std::uint32_t bytesPerLine = 0;
    std::string out;

    void line(const std::string& text)
    {
        out += text;
        out += '\n';
    }
};

// The row callback has no context of its own (the user value is the scenario's), so the
// case being loaded is found through this pointer, set for the length of one fltLoad.
CaseRecords* loading = nullptr;

std::int32_t __cdecl onRow(std::uint8_t* fileInfo, std::uint8_t* descriptor, const std::uint8_t* row,
                           std::uint32_t flags, std::int32_t index, std::uint32_t count, std::uint32_t user)
{
    CaseRecords& records = *loading;
    // Records other than the load's own cannot appear in a conforming trace.
    const bool ownRecords = fileInfo == records.fileInfo.data() && descriptor == records.descriptor.data();
    records.line(trace::rowLine(index, flags, count, user, trace::rowDigest(row, records.bytesPerLine, records.width)) +
                 (ownRecords ? "" : " badrecords"));
    return 0;
}

void __cdecl onKernelLine(void* context, const char* text) { static_cast<CaseRecords*>(context)->line(text); }

// The header fields as they stand in the file, missing bytes read as 0: what a host that
// loads a refused file anyway puts in the record.
FileHeader rawHeader(std::span<const std::uint8_t> file)
{
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::copy_n(file.begin(), std::min(file.size(), kHeaderSize), bytes.begin());
    return parseHeader(bytes);
}

} // namespace

std::string traceCase(const FilterLibrary& filter, std::span<const std::uint8_t> file,
                      const trace::Scenario& scenario)
{
    CaseRecords records;
    records.descriptor.fill(kRecordFiller);
    const std::vector<std::uint8_t> before = records.fileInfo;

    StandinCase run{file.data(), static_cast<std::uint32_t>(file.size()), kFileHandle, scenario.failAlloc,
                    scenario.readChunk, records.descriptor.data(), onKernelLine, &records};
    StandinBeginCase(&run);

    InfoRequest info{};
    std::memset(&info, kRecordFiller, sizeof info);
    info.file = kFileHandle;
    info.fileInfo = records.fileInfo.data();
    const std::int32_t accepted = filter.info(&info);
    records.line("info " + std::to_string(accepted));
    if (accepted == 1) {
        records.line(trace::recordLine(records.fileInfo.data()));
        records.line("extra " + std::to_string(trace::changedOutsideFields(before.data(), records.fileInfo.data(),
                                                                           records.fileInfo.size())));
    } else {
        const std::size_t touched = trace::changedBytes(before.data(), records.fileInfo.data(), records.fileInfo.size());
        records.line(touched == 0 ? std::string("untouched") : "touched " + std::to_string(touched));
    }

    StandinTotals totals{};
    if (scenario.infoOnly || (accepted != 1 && !scenario.forceLoad)) {
        StandinEndCase(&totals);
        return records.out;
    }
    FileHeader header = rawHeader(file);
    if (accepted != 1) {
        fillFileInfoRecord(records.fileInfo.data(), header);
    }
    if (scenario.infoHeight) {
        storeWord(records.fileInfo.data() + file_info::kHeight, *scenario.infoHeight);
    }

    records.width = scenario.descWidth.value_or(header.width);
    records.bytesPerLine = scenario.bytesPerLine.value_or(paddedBytesPerLine(records.width));
    std::uint8_t* descriptor = records.descriptor.data();
    storeWord(descriptor + image_descriptor::kWidth, records.width);
    storeWord(descriptor + image_descriptor::kHeight,
              static_cast<std::uint32_t>(scenario.descHeight.value_or(header.height)));
    storeWord(descriptor + image_descriptor::kBytesPerLine, records.bytesPerLine);
    storeWord(descriptor + image_descriptor::kPaletteWord, scenario.word40);

    LoadRequest load{};
    std::memset(&load, kRecordFiller, sizeof load);
    load.file = kFileHandle;
    load.descriptor = descriptor;
    load.rowCallback = onRow;
    load.user = scenario.user;
    load.fileInfo = records.fileInfo.data();

    records.line("load");
    loading = &records;
    const std::int32_t result = filter.load(&load);
    loading = nullptr;
    StandinEndCase(&totals);

    records.line("result " + std::to_string(result));
    const std::uint32_t orientation = loadWord(descriptor + image_descriptor::kOrientation);
    records.line(orientation == kFillerWord ? std::string("orientation untouched")
                                            : "orientation " + std::to_string(orientation));
    records.line("leaks " + std::to_string(totals.leaks));
    records.line("readers " + std::to_string(totals.readers));
    return records.out;
}

} // namespace qrb::win32
