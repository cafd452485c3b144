#pragma once
// The bit reader's place held in registers over a run of reads (a mode fetch, the runs of
// a horizontal step, a row), written back to the BitReader when the run ends. The bits
// come from a 64-bit window of up to eight bytes of the buffer, so that a byte boundary
// costs nothing. It refills exactly as readBit does: a refill happens only when a bit is
// needed and the buffer is used up, and asks for `fill` bytes; between runs the
// BitReader's fields are what readBit would have left.

#include "entropy/always_inline.hpp"
#include "entropy/bit_reader.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace qrb {

class BitCursor {
public:
    explicit BitCursor(BitReader& bits) : bits_(bits), startPosition_(bits.position), startMask_(bits.mask)
    {
        // The next bit to read, counted from the start of the buffer: the bit after the
        // last one read, or the first bit of the next byte when that byte is used up.
        // In 64 bits: a buffer can hold up to 2^31 - 1 bytes.
        const std::int64_t next = bits.mask != 0 ? 8 * std::int64_t{bits.position} + std::countl_zero(bits.mask) + 1
                                                 : 8 * (std::int64_t{bits.position} + 1);
        startNext_ = next;
        nextByte_ = static_cast<std::int32_t>(next >> 3);
        const auto within = static_cast<int>(next & 7);
        if (within != 0) {
            window_ = static_cast<std::uint64_t>(bits.buffer[bits.position]) << (56 + within);
            left_ = 8 - within;
            nextByte_ = bits.position + 1;
        }
    }
    BitCursor(const BitCursor&) = delete;
    BitCursor& operator=(const BitCursor&) = delete;
    ~BitCursor() { store(); }

    QRB_ALWAYS_INLINE int readBit()
    {
        if (left_ == 0 && !loadWindow()) [[unlikely]] {
            return 0;
        }
        --left_;
        const auto bit = static_cast<int>(window_ >> 63);
        window_ <<= 1;
        return bit;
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
    // The BitReader's fields as readBit would have left them after the same reads.
    void store()
    {
        if (exhausted_) {
            bits_.mask = 0;  // the failed refill has set position
            return;
        }
        const std::int64_t next = 8 * std::int64_t{nextByte_} - left_;
        if (!refilled_ && next == startNext_) {
            bits_.position = startPosition_;
            bits_.mask = startMask_;
            return;
        }
        const std::int64_t last = next - 1;
        bits_.position = static_cast<std::int32_t>(last >> 3);
        bits_.mask = static_cast<std::uint8_t>(0x80u >> (last & 7));
    }

    // The window is used up: the next bytes of the buffer, refilling it first when it is
    // used up too. False, with nothing loaded, once the data are exhausted.
    bool loadWindow()
    {
        if (exhausted_) {
            return false;
        }
        if (nextByte_ >= bits_.fill) {
            if (!refillBits(bits_)) {
                exhausted_ = true;
                return false;
            }
            nextByte_ = 0;
            refilled_ = true;
        }
        const std::int32_t count = bits_.fill - nextByte_ < 8 ? bits_.fill - nextByte_ : 8;
        const std::uint8_t* bytes = bits_.buffer + nextByte_;
        std::uint8_t part[8] = {};
        std::memcpy(part, bytes, static_cast<std::size_t>(count));
        std::uint64_t word = 0;
        for (const std::uint8_t byte : part) {
            word = (word << 8) | byte;
        }
        window_ = word;
        left_ = 8 * count;
        nextByte_ += count;
        return true;
    }

    BitReader& bits_;
    std::int32_t startPosition_;
    std::uint8_t startMask_;
    std::uint64_t window_ = 0;   // the bits not yet read of the bytes taken, at the top
    std::int32_t left_ = 0;      // how many of them there are
    std::int32_t nextByte_ = 0;  // the first byte of the buffer not taken yet
    std::int64_t startNext_ = 0;  // the next bit when the cursor was made
    bool refilled_ = false;       // the buffer has been refilled since
    bool exhausted_ = false;     // a refill delivered nothing: every further bit is 0
};

} // namespace qrb
