// Decoding: arbitrary bytes as a file, loaded through the host interface the filter uses,
// with the destination and the host's behaviour taken from the first bytes of the input.
// The checking host verifies every call on the way; the end of the load is checked here.
//
// A load that got past its header is then repeated with reads cut into other sizes and
// the other way of reporting the end of the file: the coded data are the same bytes, so
// the outcome and every row must be the same too.

#include "checking_host.hpp"
#include "decode_input.hpp"
#include "decoder/load.hpp"

#include <cstddef>
#include <cstdint>

namespace {

using namespace qrb;

struct Run {
    LoadReport report;
    std::vector<std::uint8_t> rows;
};

Run load(const fuzz::DecodeInput& input, const fuzz::HostScenario& scenario)
{
    fuzz::CheckingHost host(input.file, scenario, input.geometry);
    host.keepRows(true);
    Run run;
    run.report = loadImage(host, fuzz::CheckingHost::kFileHandle, input.geometry);
    host.checkAfterLoad(run.report);
    run.rows = host.deliveredRows();
    return run;
}

// Chunk sizes that still read the header in full (its reads are 4, 18 and 2 bytes).
constexpr std::uint32_t kOtherChunk = 29;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::DecodeInput input = fuzz::parseDecodeInput({data, size});
    const Run first = load(input, input.scenario);

    const auto result = first.report.result;
    if ((result != LoadResult::Done && result != LoadResult::InvalidMode) || input.scenario.overReport) {
        return 0;
    }
    fuzz::HostScenario other = input.scenario;
    other.readChunk = input.scenario.readChunk == 0 ? kOtherChunk : 0;
    other.errorAtEnd = !input.scenario.errorAtEnd;
    const Run second = load(input, other);
    QRB_FUZZ_CHECK(second.report.result == first.report.result);
    QRB_FUZZ_CHECK(second.report.dataEnded == first.report.dataEnded);
    QRB_FUZZ_CHECK(second.report.rowsDelivered == first.report.rowsDelivered);
    QRB_FUZZ_CHECK(second.report.rowsDecoded == first.report.rowsDecoded);
    QRB_FUZZ_CHECK(second.rows == first.rows);
    return 0;
}
