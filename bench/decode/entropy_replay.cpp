#include "entropy_replay.hpp"

#include "decoder/decoder_state.hpp"
#include "entropy/mode_stream.hpp"
#include "entropy/run_length.hpp"
#include "format/header.hpp"
#include "host/memory_host.hpp"
#include "image/row_primitives.hpp"
#include "qrb/info.hpp"

#include <cstring>
#include <span>
#include <utility>

namespace qrb::bench {

namespace {

class SilentHost final : public MemoryHost {
public:
    SilentHost(std::span<const std::uint8_t> file, std::int32_t height)
        : MemoryHost(file, height, static_cast<std::uint32_t>(height))
    {
    }
    void deliverRow(const std::uint8_t*, std::uint32_t, std::int32_t) override {}
};

// A decoder state with its reader past the header, ready for the first bit.
struct OpenStream {
    SilentHost host;
    DecoderState state;
    FlagsByte flags{0};
    ModeWord modeWord;
    bool ready = false;

    OpenStream(const std::vector<std::uint8_t>& file, std::int32_t height, std::uint32_t bytesPerLine)
        : host(file, height)
    {
        if (createDecoderState(state, host, bytesPerLine) != LoadResult::Done) {
            return;
        }
        state.bits.reader = host.openReader(MemoryHost::kFileHandle);
        std::uint8_t header[kHeaderSize];
        if (readFromHost(host, state.bits.reader, header, kHeaderSize) != kHeaderSize) {
            return;
        }
        flags = FlagsByte{header[kFlagsOffset]};
        modeWord.value = static_cast<std::uint16_t>(header[kModeWordOffset] | (header[kModeWordOffset + 1] << 8));
        primeBitReader(state.bits);
        ready = true;
    }
    OpenStream(const OpenStream&) = delete;
    OpenStream& operator=(const OpenStream&) = delete;
    ~OpenStream()
    {
        if (state.bits.reader != 0) {
            host.closeReader(state.bits.reader);
        }
        releaseDecoderState(state);
    }
};

// One coded row rebuilt the plain way, noting its reads. False when the row ends the decode.
bool recordRow(const std::uint8_t* reference, std::uint8_t* current, std::uint32_t width, std::uint32_t length,
               DecoderState& state, CarryState& carry, bool carryVl, bool narrowRuns, EntropyScript& script)
{
    std::uint32_t a0 = 0;
    int colour = 1;
    std::uint32_t b1 = pixelAt(reference, 0) == 0 ? 0 : nextChange(reference, 0, width);
    auto carryOver = [&](std::int32_t mode) {
        carry = {true, mode};
        return width;
    };
    bool lastOwed = false;
    for (;;) {
        script.steps.push_back({EntropyStep::Fetch, carry.pending, static_cast<std::uint8_t>(carry.mode)});
        const bool owed = state.modes.repeatCount != 0;
        const std::uint32_t repeatsCounted = state.repeatModel->weights[0];
        if (!fetchMode(state, carry)) {
            return false;
        }
        ++script.fetches;
        script.repeats += state.repeatModel->weights[0] != repeatsCounted ? 1 : 0;
        script.owedSteps += owed ? 1 : 0;
        script.owedRuns += owed && !lastOwed ? 1 : 0;
        lastOwed = owed;
        const std::int32_t mode = state.modes.currentMode;
        if (state.bits.atEnd) {
            return false;
        }
        if (mode < VR4 || mode > Pass) {
            return false;
        }
        std::uint32_t a1 = 0;
        if (mode <= VL4) {
            const auto offset = static_cast<std::uint32_t>(4 - mode);
            if (mode < V0) {
                a1 = b1 == width ? carryOver(mode) : b1 + offset;
            } else if (mode == V0) {
                a1 = b1;
            } else if (b1 == width && carryVl) {
                a1 = carryOver(mode);
            } else {
                a1 = b1 + offset < a0 ? a0 : b1 + offset;
            }
            if (colour == 1) {
                fillSpan(current, length, a0, a1 - a0);
            }
            colour ^= 1;
            a0 = a1;
        } else if (mode == Pass) {
            a1 = b1 == width ? carryOver(Pass) : nextChange(reference, b1, width);
            if (colour == 1) {
                fillSpan(current, length, a0, a1 - a0);
            }
            a0 = a1;
        } else {
            script.steps.push_back({EntropyStep::Runs, false, static_cast<std::uint8_t>(colour)});
            const std::int32_t first = readRun(state, colour, narrowRuns);
            const std::int32_t second = first < 0 ? -1 : readRun(state, colour ^ 1, narrowRuns);
            if (second < 0) {
                return false;
            }
            if (colour == 1) {
                fillSpan(current, length, a0, static_cast<std::uint32_t>(first));
            }
            a0 += static_cast<std::uint32_t>(first);
            const std::uint32_t span = second != 0 ? static_cast<std::uint32_t>(second) : width - a0;
            if (colour == 0) {
                fillSpan(current, length, a0, span);
            }
            a0 += span;
        }
        if (a0 >= width) {
            return true;
        }
        b1 = nextChange(reference, a0, width);
        if (pixelAt(reference, b1) == colour) {
            b1 = nextChange(reference, b1, width);
        }
    }
}

} // namespace

std::optional<EntropyScript> recordEntropyScript(const std::vector<std::uint8_t>& file)
{
    const auto info = describe(file);
    if (!info) {
        return std::nullopt;
    }
    EntropyScript script;
    script.bytesPerLine = paddedBytesPerLine(info->width);
    const auto height = static_cast<std::int32_t>(info->height);
    OpenStream stream(file, height, script.bytesPerLine);
    if (!stream.ready) {
        return std::nullopt;
    }
    script.narrowRuns = stream.flags.narrowRuns();
    DecoderState& state = stream.state;
    const std::uint32_t length = script.bytesPerLine + 1;
    std::vector<std::uint8_t> reference(length, 0xFF);
    std::vector<std::uint8_t> current(length);
    CarryState carry;
    // Every coded row, pair by pair: which rows are synthesised decides only where the
    // flag bits lie.
    for (std::int32_t pair = 0; pair < (height + 1) / 2; ++pair) {
        const bool single = height % 2 == 1 && pair == height / 2;
        int rows = single ? 1 : 2;
        if (stream.modeWord.hasSynthesisFlags() && !single) {
            script.steps.push_back({EntropyStep::Flag});
            rows = readBit(state.bits) == 1 ? 1 : 2;
        }
        for (int r = 0; r < rows; ++r) {
            if (state.bits.atEnd) {
                break;
            }
            std::memset(current.data(), 0, script.bytesPerLine);
            if (!recordRow(reference.data(), current.data(), info->width, length, state, carry,
                           stream.modeWord.carriesVl(), script.narrowRuns, script)) {
                break;
            }
            std::swap(reference, current);
        }
        if (state.bits.atEnd) {
            break;
        }
    }
    script.endPosition = state.bits.position;
    script.endMask = state.bits.mask;
    return script;
}

bool replayEntropyScript(const std::vector<std::uint8_t>& file, const EntropyScript& script)
{
    OpenStream stream(file, 0, script.bytesPerLine);
    if (!stream.ready) {
        return false;
    }
    DecoderState& state = stream.state;
    CarryState carry;
    {
        BitCursor bits(state.bits);
        for (const EntropyStep& step : script.steps) {
            switch (step.kind) {
            case EntropyStep::Flag:
                bits.readBit();
                break;
            case EntropyStep::Fetch:
                carry = {step.carryPending, step.value};
                if (!fetchMode(state, carry, bits)) {
                    return false;
                }
                break;
            case EntropyStep::Runs:
                if (readRun(state, step.value, script.narrowRuns, bits) < 0 ||
                    readRun(state, step.value ^ 1, script.narrowRuns, bits) < 0) {
                    return false;
                }
                break;
            }
        }
    }
    return state.bits.position == script.endPosition && state.bits.mask == script.endMask;
}

} // namespace qrb::bench
