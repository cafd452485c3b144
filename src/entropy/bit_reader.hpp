#pragma once
// The coded data after the header as one bit stream, most significant bit of each byte
// first, pulled from the host's buffered reader in blocks of up to five rows' worth.

#include "host/host.hpp"

#include <cstdint>

namespace qrb {

struct BitReader {
    Host* host = nullptr;
    HostHandle reader = 0;
    std::uint8_t* buffer = nullptr;
    // Valid bytes in `buffer`, and also the size of the next request: after a short
    // refill, later refills ask for no more than it delivered.
    std::int32_t fill = 0;
    std::int32_t position = 0;   // the byte being read
    std::uint8_t mask = 0;       // the bit of that byte the current read returns; 0: used up
    bool atEnd = false;          // a refill delivered nothing: every further bit is 0
};

// Asks the host for `count` bytes; a report of more than that counts as `count`.
std::int32_t readFromHost(ByteSource& source, HostHandle handle, void* buffer, std::int32_t count);

// The buffer is used up: refill it from the host. False once the data are exhausted.
bool refillBits(BitReader& bits);

// Puts the reader into the used-up state, so that the first readBit refills at once.
inline void primeBitReader(BitReader& bits)
{
    bits.mask = 0;
    bits.position = bits.fill + 1;
}

inline int readBit(BitReader& bits)
{
    bits.mask = static_cast<std::uint8_t>(bits.mask >> 1);
    if (bits.mask == 0) {
        if (bits.position < bits.fill - 1) {
            ++bits.position;
        } else if (!refillBits(bits)) {
            return 0;
        }
        bits.mask = 0x80;
    }
    return (bits.buffer[bits.position] & bits.mask) != 0 ? 1 : 0;
}

// `count` bits as an unsigned value, the first bit read the most significant.
inline std::uint32_t readBits(BitReader& bits, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 1) | static_cast<std::uint32_t>(readBit(bits));
    }
    return value;
}

} // namespace qrb
