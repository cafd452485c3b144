#include "decoder/recognise.hpp"

#include "entropy/bit_reader.hpp"

#include <array>

namespace qrb {

bool recogniseFile(Host& host, HostHandle file, FileHeader& header)
{
    host.seekToStart(file);
    std::array<std::uint8_t, kHeaderSize> bytes{};
    if (readFromHost(host, file, bytes.data(), kHeaderSize) != static_cast<std::int32_t>(kHeaderSize)) {
        return false;
    }
    if (!isQrbHeader(bytes)) {
        return false;
    }
    header = parseHeader(bytes);
    return true;
}

} // namespace qrb
