#pragma once
// The bit reader's place held in registers over a run of reads (a mode fetch, the runs of
// a horizontal step), written back to the BitReader when the run ends. It takes its bits
// and refills exactly as readBit does: a refill happens only when a bit is needed and the
// buffer is used up, and asks for `fill` bytes; between runs the BitReader's fields are
// what readBit would have left.

#include "entropy/always_inline.hpp"
#include "entropy/bit_reader.hpp"

#include <cstdint>

namespace qrb {

class BitCursor {
public:
    explicit BitCursor(BitReader& bits)
        : bits_(bits), mask_(bits.mask), position_(bits.position),
          byte_(bits.mask != 0 ? bits.buffer[bits.position] : 0u)
    {
    }
    BitCursor(const BitCursor&) = delete;
    BitCursor& operator=(const BitCursor&) = delete;
    ~BitCursor() { store(); }

    QRB_ALWAYS_INLINE int readBit()
    {
        mask_ >>= 1;
        if (mask_ == 0 && !nextByte()) {
            return 0;
        }
        return (byte_ & mask_) != 0 ? 1 : 0;
    }

    // `count` bits as an unsigned value, the first bit read the most significant.
    std::uint32_t readBits(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = (value << 1) | static_cast<std::uint32_t>(readBit());
        }
        return value;
    }

    bool atEnd() const { return bits_.atEnd; }

private:
    void store()
    {
        bits_.mask = static_cast<std::uint8_t>(mask_);
        bits_.position = position_;
    }

    // The current byte is used up: the next one, refilling the buffer when it is used up
    // too. False, with the mask left at 0, once the data are exhausted.
    bool nextByte()
    {
        if (position_ < bits_.fill - 1) {
            ++position_;
        } else {
            store();
            const bool refilled = refillBits(bits_);
            position_ = bits_.position;
            if (!refilled) {
                return false;
            }
        }
        mask_ = 0x80;
        byte_ = bits_.buffer[position_];
        return true;
    }

    BitReader& bits_;
    std::uint32_t mask_;
    std::int32_t position_;
    std::uint32_t byte_;
};

} // namespace qrb
