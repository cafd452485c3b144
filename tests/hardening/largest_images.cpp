#include "largest_images.hpp"

#include "test_support.hpp"

#include <random>

namespace qrb::hardening {

std::vector<std::uint8_t> repeatCountZero(bool flagBits)
{
    test::BitWriter bits;
    if (flagBits) {
        bits.bit(0);  // pair 0 is plain
    }
    bits.bit(0);                 // the end symbol of the fresh pairModels[4]: modes 11 and 12
    bits.bit(1).value(0, 6);     // the repeat count: the escape of the fresh repeatModel, then 0
    return bits.bytes();
}

std::vector<std::uint8_t> largestImageFile(std::uint16_t modeWord, const std::vector<std::uint8_t>& coded)
{
    return test::qrbFile(kLargestSide, kLargestSide, 0x00, modeWord, coded);
}

std::vector<std::uint8_t> noise(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(generator() >> 24);
    }
    return bytes;
}

} // namespace qrb::hardening
