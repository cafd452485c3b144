#include "entropy/bit_reader.hpp"

namespace qrb {

std::int32_t readFromHost(ByteSource& source, HostHandle handle, void* buffer, std::int32_t count)
{
    const std::int32_t delivered = source.read(handle, buffer, count);
    return delivered > count ? count : delivered;
}

bool refillBits(BitReader& bits)
{
    if (bits.atEnd) {
        return false;
    }
    bits.position = 0;
    const std::int32_t delivered = readFromHost(*bits.host, bits.reader, bits.buffer, bits.fill);
    if (delivered > 0) {
        bits.fill = delivered;
        return true;
    }
    // End of file and a read error look the same.
    bits.fill = 0;
    bits.atEnd = true;
    return false;
}

} // namespace qrb
