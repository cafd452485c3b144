#include "decoder/load.hpp"

#include "decoder/row_schedule.hpp"
#include "entropy/bit_reader.hpp"
#include "format/header.hpp"

#include <array>
#include <cstring>

namespace qrb {

namespace {

struct LoadSettings {
    ModeWord modeWord;
    bool narrowRuns = false;
};

// Reads the header through the reader just opened (no seek: it starts at byte 0) and
// applies it. False when it cannot be read completely; nothing has been applied then.
bool applyHeader(Host& host, HostHandle reader, LoadSettings& settings)
{
    std::array<std::uint8_t, 18> bytes{};  // the magic, then bytes 4 to 21 over it
    if (readFromHost(host, reader, bytes.data(), 4) != 4) {
        return false;
    }
    if (readFromHost(host, reader, bytes.data(), 18) != 18) {
        return false;
    }
    std::array<std::uint8_t, 2> modeWord{};
    if (readFromHost(host, reader, modeWord.data(), 2) != 2) {
        return false;
    }
    const FlagsByte flags{bytes[kFlagsOffset - 4]};
    host.setOrientation(flags.orientationCode());
    settings.narrowRuns = flags.narrowRuns();
    settings.modeWord.value = static_cast<std::uint16_t>(modeWord[0] | (modeWord[1] << 8));
    host.setPalette(paletteFor(flags));
    return true;
}

LoadReport decodeImage(Host& host, HostHandle file, RowGeometry geometry, DecoderState& state, RowSearch search)
{
    LoadReport report;
    state.bits.reader = host.openReader(file);
    LoadSettings settings;
    if (!applyHeader(host, state.bits.reader, settings)) {
        host.closeReader(state.bits.reader);
        report.result = LoadResult::HeaderIncomplete;
        return report;
    }
    primeBitReader(state.bits);

    const std::uint32_t length = geometry.bytesPerLine + 1;
    RowBuffers buffers;
    std::uint8_t** slots[] = {&buffers.first, &buffers.second, &buffers.third};
    for (std::size_t i = 0; i < 3; ++i) {
        *slots[i] = static_cast<std::uint8_t*>(host.allocate(length, AllocationSite::RowBuffer));
        if (*slots[i] == nullptr) {
            for (std::size_t j = 0; j < i; ++j) {
                host.release(*slots[j], AllocationSite::RowBufferUnwound);
            }
            host.closeReader(state.bits.reader);
            report.result = LoadResult::NoMemory;
            return report;
        }
    }
    for (std::uint8_t** slot : slots) {
        std::memset(*slot, 0xFF, length);  // the all-set reference row above row 0
    }

    const RowsOutcome rows = decodeRows(state, host, geometry, settings.modeWord, settings.narrowRuns, buffers, search);
    report.result = rows.result;
    report.rowsDecoded = rows.rowsDecoded;
    return report;
}

} // namespace

RowGeometry loadGeometry(std::uint32_t width, std::uint32_t bytesPerLine)
{
    RowGeometry geometry{width, bytesPerLine};
    if (bytesPerLine < width / 8 + ((width & 7) != 0 ? 1 : 0)) {
        geometry.width = 8 * bytesPerLine;
    }
    return geometry;
}

LoadReport loadImage(Host& host, HostHandle file, RowGeometry geometry, RowSearch search)
{
    DecoderState state;
    if (createDecoderState(state, host, geometry.bytesPerLine) != LoadResult::Done) {
        LoadReport report;
        report.result = LoadResult::NoMemory;
        return report;
    }
    LoadReport report = decodeImage(host, file, geometry, state, search);
    report.dataEnded = state.bits.atEnd;
    // The byte at `position` has been read from (or used up); those after it not.
    const std::int32_t after = state.bits.fill - state.bits.position - 1;
    report.bytesNotReached = after > 0 ? after : 0;
    report.rowsDelivered = state.rowsDelivered;
    releaseDecoderState(state);
    return report;
}

} // namespace qrb
