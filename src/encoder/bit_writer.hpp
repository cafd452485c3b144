#pragma once
// The coded bit stream as the encoder writes it: most significant bit of each byte first,
// the last byte padded with zero bits.

#include <cstdint>
#include <vector>

namespace qrb {

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void writeBit(int bit)
    {
        acc_ = (acc_ << 1) | static_cast<std::uint64_t>(bit & 1);
        if (++pending_ >= 32) {
            drain();
        }
    }

    // The low `count` bits of `value`, most significant first; count at most 32.
    void writeBits(std::uint32_t value, int count)
    {
        if (count == 0) {
            return;
        }
        acc_ = (acc_ << count) | (value & (0xFFFFFFFFu >> (32 - count)));
        pending_ += count;
        if (pending_ >= 32) {
            drain();
        }
    }

    // Pads the last byte with zero bits and hands every byte to the output.
    void finish();

    std::uint64_t bitCount() const { return written_ * 8 + static_cast<std::uint64_t>(pending_); }

private:
    void drain();

    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;   // the last `pending_` bits written, oldest highest
    int pending_ = 0;
    std::uint64_t written_ = 0;  // whole bytes handed to the output
};

} // namespace qrb
