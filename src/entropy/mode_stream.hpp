#pragma once
// The stream of coding modes: pairs coded as one symbol with the previous mode as context,
// and Repeat expanded into V0 steps. It runs on across rows and row pairs.

#include "decoder/decoder_state.hpp"

#include <cstdint>

namespace qrb {

// Coding modes as line reconstruction applies them.
enum CodingMode : std::int32_t {
    VR4 = 0,
    VR3 = 1,
    VR2 = 2,
    VR1 = 3,
    V0 = 4,
    VL1 = 5,
    VL2 = 6,
    VL3 = 7,
    VL4 = 8,
    Horizontal = 9,
    Pass = 10,
    Repeat = 11,
};

// Contexts coded one mode at a time, with a model for each half.
inline constexpr bool isSplitContext(std::int32_t context) { return context == VR4 || context == VL4; }

inline constexpr int kModeEscapeBits = 4;
inline constexpr int kRepeatEscapeBits = 6;

// A mode that ended a row at the line end and starts the next coded row.
struct CarryState {
    bool pending = false;
    std::int32_t mode = 0;
};

// Hands out the next mode of the pair stream in modes.currentMode. False when the stream
// is refused (an escape of a value already held, or an escaped pair of 188 or more).
bool nextMode(DecoderState& state);

// The mode fetch at the start of every step of line reconstruction: an owed repeat, else
// a carried mode, else the next mode of the stream; a Repeat is expanded at once, so the
// mode left in modes.currentMode is never Repeat. False when the stream is refused.
bool fetchMode(DecoderState& state, CarryState& carry);

} // namespace qrb
