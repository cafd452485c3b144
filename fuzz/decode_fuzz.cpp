// Decoding: arbitrary bytes as a file, loaded through the host interface the filter uses,
// with the destination and the host's behaviour taken from the first bytes of the input.
// The checking host verifies every call on the way; the end of the load is checked here.
//
// A load that got past its header is repeated three times more. Once with every reference
// row's bytes searched for b1 and b2 instead of taking them from its change list: the same
// rows and the same outcome. Once with reads cut into other sizes and the other way of
// reporting the end of the file: the coded data are the same bytes, so the outcome and
// every row must be the same. Once with the coded data cut short: every row rebuilt from
// real bits before the cut must be the row of the whole file. And the row repeated after
// an early end must be a row delivered before it, or the all-set row above the image.

#include "checking_host.hpp"
#include "decode_input.hpp"
#include "decoder/load.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using namespace qrb;

struct Run {
    LoadReport report;
    std::vector<std::uint8_t> rows;  // bytes per line per row
};

Run load(const fuzz::DecodeInput& input, std::span<const std::uint8_t> file, const fuzz::HostScenario& scenario,
         RowSearch search = RowSearch::ChangeLists)
{
    fuzz::CheckingHost host(file, scenario, input.geometry);
    host.keepRows(true);
    Run run;
    run.report = loadImage(host, fuzz::CheckingHost::kFileHandle, input.geometry, search);
    host.checkAfterLoad(run.report);
    run.rows = host.deliveredRows();
    return run;
}

void checkRepeatedRow(const Run& run, std::uint32_t bytesPerLine)
{
    const LoadReport& r = run.report;
    if (r.result != LoadResult::Done || r.rowsDelivered != r.rowsDecoded + 1 || bytesPerLine == 0) {
        return;
    }
    const auto row = [&](std::int32_t i) { return run.rows.begin() + std::ptrdiff_t{i} * bytesPerLine; };
    const auto last = row(r.rowsDelivered - 1);
    if (std::all_of(last, last + bytesPerLine, [](std::uint8_t b) { return b == 0xFF; })) {
        return;
    }
    bool earlier = false;
    for (std::int32_t i = 0; i + 1 < r.rowsDelivered && !earlier; ++i) {
        earlier = std::equal(last, last + bytesPerLine, row(i));
    }
    QRB_FUZZ_CHECK(earlier);
}

// Chunk sizes that still read the header in full (its reads are 4, 18 and 2 bytes).
constexpr std::uint32_t kOtherChunk = 29;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::DecodeInput input = fuzz::parseDecodeInput({data, size});
    const std::uint32_t bytesPerLine = input.geometry.bytesPerLine;
    const Run first = load(input, input.file, input.scenario);
    checkRepeatedRow(first, bytesPerLine);

    const auto result = first.report.result;
    if ((result != LoadResult::Done && result != LoadResult::InvalidMode) || input.scenario.overReport) {
        return 0;
    }
    const Run searched = load(input, input.file, input.scenario, RowSearch::Bytes);
    QRB_FUZZ_CHECK(searched.report.result == first.report.result);
    QRB_FUZZ_CHECK(searched.report.dataEnded == first.report.dataEnded);
    QRB_FUZZ_CHECK(searched.report.rowsDelivered == first.report.rowsDelivered);
    QRB_FUZZ_CHECK(searched.report.rowsDecoded == first.report.rowsDecoded);
    QRB_FUZZ_CHECK(searched.rows == first.rows);

    fuzz::HostScenario other = input.scenario;
    other.readChunk = input.scenario.readChunk == 0 ? kOtherChunk : 0;
    other.errorAtEnd = !input.scenario.errorAtEnd;
    const Run second = load(input, input.file, other);
    QRB_FUZZ_CHECK(second.report.result == first.report.result);
    QRB_FUZZ_CHECK(second.report.dataEnded == first.report.dataEnded);
    QRB_FUZZ_CHECK(second.report.rowsDelivered == first.report.rowsDelivered);
    QRB_FUZZ_CHECK(second.report.rowsDecoded == first.report.rowsDecoded);
    QRB_FUZZ_CHECK(second.rows == first.rows);

    if (input.file.size() <= kHeaderSize) {
        return 0;
    }
    const std::size_t kept = kHeaderSize + input.cut % (input.file.size() - kHeaderSize);
    const Run cut = load(input, input.file.first(kept), input.scenario);
    checkRepeatedRow(cut, bytesPerLine);
    QRB_FUZZ_CHECK(cut.report.result != LoadResult::NoMemory && cut.report.result != LoadResult::HeaderIncomplete);
    // The last two rows before the end may hold bits read past it (a row cut short and
    // the row synthesised from it); every row before them was rebuilt from real bits.
    const std::int32_t same = std::min(cut.report.rowsDecoded, first.report.rowsDelivered) - 2;
    if (same > 0) {
        const auto length = std::ptrdiff_t{same} * bytesPerLine;
        QRB_FUZZ_CHECK(std::equal(cut.rows.begin(), cut.rows.begin() + length, first.rows.begin()));
    }
    return 0;
}
