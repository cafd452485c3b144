#include "decoder/recognise.hpp"

#include "entropy/bit_reader.hpp"

#include <array>

namespace qrb {

bool recogniseFile(ByteSource& source, HostHandle file, FileHeader& header)
{
    source.seekToStart(file);
    std::array<std::uint8_t, kHeaderSize> bytes{};
    if (readFromHost(source, file, bytes.data(), kHeaderSize) != static_cast<std::int32_t>(kHeaderSize)) {
        return false;
    }
    if (!isQrbHeader(bytes)) {
        return false;
    }
    header = parseHeader(bytes);
    return true;
}

} // namespace qrb
