#include "trace/trace_lines.hpp"

#include "records/records.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace qrb::trace {

std::uint64_t rowDigest(const std::uint8_t* row, std::uint32_t bytesPerLine, std::uint32_t width)
{
    const std::uint32_t bytes = std::min<std::uint32_t>(bytesPerLine, width / 8 + ((width & 7) != 0 ? 1 : 0));
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::uint32_t i = 0; i < bytes; ++i) {
        std::uint8_t byte = row[i];
        const std::uint64_t firstBit = std::uint64_t{i} * 8;
        if (firstBit + 8 > width) {
            const std::uint64_t kept = width > firstBit ? width - firstBit : 0;
            byte = static_cast<std::uint8_t>(byte & (0xFF00u >> kept));
        }
        hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    return hash;
}

std::string rowLine(std::int32_t index, std::uint32_t flags, std::uint32_t count, std::uint32_t user,
                    std::uint64_t digest)
{
    char line[128];
    std::snprintf(line, sizeof line, "row %" PRId32 " flags=%" PRIu32 " count=%" PRIu32 " user=%" PRIx32
                  " fnv=%016" PRIx64, index, flags, count, user, digest);
    return line;
}

std::string paletteLine(const std::uint8_t* palette, std::uint32_t word40)
{
    std::string line = "palette ";
    char hex[16];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", palette[i]);
        line += hex;
    }
    std::snprintf(hex, sizeof hex, " %08" PRIx32, word40);
    return line + hex;
}

std::string recordLine(const std::uint8_t* record)
{
    using namespace file_info;
    const std::uint64_t size =
        loadWord(record + kImageSize) | std::uint64_t{loadWord(record + kImageSize + 4)} << 32;
    std::string name;
    for (std::size_t unit = 0; unit < kCompressionUnits; ++unit) {
        const unsigned c = record[kCompression + 2 * unit] | record[kCompression + 2 * unit + 1] << 8;
        if (c == 0) {
            break;
        }
        name += c < 0x80 ? static_cast<char>(c) : '?';
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "record width=%" PRIu32 " height=%" PRIu32 " bpp=%" PRIu32 " format=%" PRIu32 " size=%" PRIu64
                  " orientation=%" PRIu32 " w1104=%" PRIu32 " w1108=%" PRIu32 " name=",
                  loadWord(record + kWidth), loadWord(record + kHeight), loadWord(record + kBitsPerPixel),
                  loadWord(record + kFormat), size, loadWord(record + kOrientation), loadWord(record + kWord1104),
                  loadWord(record + kWord1108));
    return line + name;
}

std::size_t changedBytes(const std::uint8_t* before, const std::uint8_t* after, std::size_t size)
{
    std::size_t changed = 0;
    for (std::size_t i = 0; i < size; ++i) {
        changed += before[i] != after[i] ? 1 : 0;
    }
    return changed;
}

std::size_t changedOutsideFields(const std::uint8_t* before, const std::uint8_t* after, std::size_t size)
{
    using namespace file_info;
    struct Field {
        std::size_t offset, bytes;
    };
    constexpr Field fields[] = {{kFormat, 4},      {kWidth, 4},       {kHeight, 4},
                                {kBitsPerPixel, 4}, {kImageSize, 8},   {kCompression, 2 * kCompressionUnits},
                                {kOrientation, 4}, {kWord1104, 4},    {kWord1108, 4}};
    std::size_t changed = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const bool listed = std::any_of(std::begin(fields), std::end(fields),
                                        [i](const Field& f) { return i >= f.offset && i < f.offset + f.bytes; });
        changed += !listed && before[i] != after[i] ? 1 : 0;
    }
    return changed;
}

} // namespace qrb::trace
