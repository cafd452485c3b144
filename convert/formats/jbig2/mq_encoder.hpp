#pragma once
// The MQ arithmetic coder of JBIG2 (ITU-T T.88, Annex E), encoding side: binary decisions
// coded under adaptive contexts, each context one byte of state (its probability
// estimate's index and its more probable symbol).

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace qrbconv::jbig2 {

// One context's state: the estimate's index times two, plus the more probable symbol.
// 0 is the state every context starts in.
using MqContext = std::uint8_t;

// A row of the probability estimation table, indexed by MqContext: the estimate, and the
// context's state after coding its more or its less probable symbol.
struct MqState {
    std::uint16_t qe;
    MqContext afterMps;
    MqContext afterLps;
};

extern const std::array<MqState, 94> kMqStates;

class MqEncoder {
public:
    explicit MqEncoder(std::vector<std::uint8_t>& out) : out_(out) {}

    // Codes `bit` (0 or 1) under `context`, adapting it.
    void encode(MqContext& context, unsigned bit)
    {
        const MqState& state = kMqStates[context];
        const std::uint32_t qe = state.qe;
        a_ -= qe;
        if (bit == (context & 1u)) {
            if ((a_ & 0x8000) != 0) {
                c_ += qe;  // the common case: no renormalisation, the context stays
                return;
            }
            if (a_ < qe) {
                a_ = qe;
            } else {
                c_ += qe;
            }
            context = state.afterMps;
        } else {
            if (a_ < qe) {
                c_ += qe;
            } else {
                a_ = qe;
            }
            context = state.afterLps;
        }
        renormalise();
    }

    // Codes `count` decisions under `context`, each its more probable symbol: the same
    // data as that many calls of encode(), taking at once the decisions between two
    // renormalisations, which leave the interval's width above 0x8000 and the context as
    // it is.
    void encodeMpsRun(MqContext& context, std::uint32_t count)
    {
        while (count > 0) {
            const std::uint32_t qe = kMqStates[context].qe;
            if (a_ >= 0x8000 + qe) {
                const std::uint32_t quiet = std::min(count, (a_ - 0x8000) / qe);
                a_ -= quiet * qe;
                c_ += quiet * qe;
                count -= quiet;
                if (count == 0) {
                    return;
                }
            }
            encode(context, context & 1u);
            --count;
        }
    }

    // Ends the coded data with the 0xFF 0xAC marker.
    void flush();

private:
    void renormalise()
    {
        // The shifts of one renormalisation at once, up to the next byte boundary.
        do {
            const int shift = std::countl_zero(static_cast<std::uint16_t>(a_));  // a_ is below 0x8000 here
            if (shift < ct_) {
                a_ <<= shift;
                c_ <<= shift;
                ct_ -= shift;
                return;
            }
            a_ <<= ct_;
            c_ <<= ct_;
            ct_ = 0;
            byteOut();
        } while ((a_ & 0x8000) == 0);
    }
    void byteOut();
    void emit(std::uint32_t byte);

    std::vector<std::uint8_t>& out_;
    std::uint32_t a_ = 0x8000;
    std::uint32_t c_ = 0;
    int ct_ = 12;
    std::uint32_t b_ = 0;     // the byte being made, a carry may still reach it
    bool started_ = false;    // until the first byte, b_ is the one before the data
};

} // namespace qrbconv::jbig2
