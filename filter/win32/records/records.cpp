#include "records/records.hpp"

#include <iterator>

namespace qrb {

void fillFileInfoRecord(std::uint8_t* record, const FileHeader& header)
{
    using namespace file_info;
    storeWord(record + kFormat, kFormatCode);
    storeWord(record + kWidth, header.width);
    storeWord(record + kHeight, header.height);
    storeWord(record + kBitsPerPixel, 1);

    // The image size from the values just stored: padded bytes per line x height.
    const std::uint32_t bitsPerPixel = loadWord(record + kBitsPerPixel);
    const std::uint32_t bytesPerLine = paddedBytesPerLine(bitsPerPixel * loadWord(record + kWidth));
    const std::uint64_t size = std::uint64_t{bytesPerLine} * loadWord(record + kHeight);
    storeWord(record + kImageSize, static_cast<std::uint32_t>(size));
    storeWord(record + kImageSize + 4, static_cast<std::uint32_t>(size >> 32));

    storeWord(record + kOrientation, header.flags.orientationCode());
    storeWord(record + kWord1104, 0);
    // A copy bounded to 20 units that stops after the terminator.
    for (std::size_t unit = 0; unit < kCompressionUnits && unit < std::size(kCompressionName); ++unit) {
        const char16_t c = kCompressionName[unit];
        record[kCompression + 2 * unit] = static_cast<std::uint8_t>(c & 0xFF);
        record[kCompression + 2 * unit + 1] = static_cast<std::uint8_t>(c >> 8);
    }
    storeWord(record + kWord1108, 1);
}

} // namespace qrb
