#include "formats/whole_file.hpp"

#include "qrbconv/tiff_memory_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qrbconv {

namespace {


std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Reads `width` bytes at `at` in the file's byte order.
std::uint64_t numberAt(const std::vector<std::uint8_t>& bytes, std::uint64_t at, int width, bool littleEndian)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::uint64_t byte = bytes[at + static_cast<std::uint64_t>(littleEndian ? width - 1 - i : i)];
        value = value << 8 | byte;
    }
    return value;
}

// Bytes of one value of a TIFF field type; 0 for a type no reader knows.
std::uint64_t typeBytes(std::uint64_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    case 4: case 9: case 11: case 13:
        return 4;
    case 5: case 10: case 12: case 16: case 17: case 18:
        return 8;
    default:
        return 0;
    }
}

// Every directory (the chain from the first), each entry's data stored out of line, and
// the offset of the next directory, all inside the file: a TIFF cut by a few bytes loses
// the tag data written after its strips even when every strip is whole.
bool holdsDirectories(TIFF* tiff, const std::vector<std::uint8_t>& bytes)
{
    const bool big = TIFFIsBigTIFF(tiff) != 0;
    const bool littleEndian = bytes[0] == 'I';
    const int countWidth = big ? 8 : 2;
    const std::uint64_t entryBytes = big ? 20 : 12;
    const int offsetWidth = big ? 8 : 4;
    const std::uint64_t size = bytes.size();
    std::uint64_t at = TIFFCurrentDirOffset(tiff);
    for (int directories = 0; at != 0; ++directories) {
        if (directories > 65535 || at > size || size - at < static_cast<std::uint64_t>(countWidth)) {
            return false;
        }
        const std::uint64_t entries = numberAt(bytes, at, countWidth, littleEndian);
        if (entries > (size - at) / entryBytes ||
            size - at - countWidth < entries * entryBytes + static_cast<std::uint64_t>(offsetWidth)) {
            return false;
        }
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint64_t entry = at + countWidth + i * entryBytes;
            const std::uint64_t type = numberAt(bytes, entry + 2, 2, littleEndian);
            const std::uint64_t count = numberAt(bytes, entry + 4, offsetWidth, littleEndian);
            const std::uint64_t unit = typeBytes(type);
            if (unit == 0 || count > size / unit) {
                return unit == 0;  // a type it cannot size says nothing of the file's end
            }
            if (count * unit > static_cast<std::uint64_t>(offsetWidth)) {
                const std::uint64_t data = numberAt(bytes, entry + 4 + offsetWidth, offsetWidth, littleEndian);
                if (data > size || count * unit > size - data) {
                    return false;
                }
            }
        }
        at = numberAt(bytes, at + countWidth + entries * entryBytes, offsetWidth, littleEndian);
    }
    return true;
}

// The chunks from the signature on, each inside the file, the last of them IEND ending it.
bool chunksReachTheEnd(const std::vector<std::uint8_t>& file)
{
    std::uint64_t at = 8;
    while (file.size() - at >= 12) {
        const std::uint64_t length = std::uint64_t{file[at]} << 24 | std::uint64_t{file[at + 1]} << 16 |
                                     std::uint64_t{file[at + 2]} << 8 | file[at + 3];
        if (length > file.size() - at - 12) {
            return false;
        }
        const std::string_view type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        at += 12 + length;
        if (type == "IEND") {
            return at == file.size();
        }
    }
    return false;
}

} // namespace

bool wholePng(const std::vector<std::uint8_t>& file, const qrb::FileInfo& page)
{
    static constexpr std::array<std::uint8_t, 16> start{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                                        0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    static constexpr std::array<std::uint8_t, 12> end{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    return file.size() >= 33 + end.size() && std::equal(start.begin(), start.end(), file.begin()) &&
           bigEndian32(&file[16]) == page.width && bigEndian32(&file[20]) == page.height &&
           std::equal(end.begin(), end.end(), file.end() - end.size()) && chunksReachTheEnd(file);
}

bool wholePbm(const std::vector<std::uint8_t>& file, const qrb::FileInfo& page)
{
    // As qrbtool writes it: "P4\nW H\n" and the rows.
    const std::string header = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
    const std::uint64_t rows = (std::uint64_t{page.width} + 7) / 8 * page.height;
    return file.size() == header.size() + rows && std::equal(header.begin(), header.end(), file.begin());
}

// A PDF's page size depends on --dpi; its header and its end-of-file marker must be there,
// and the cross-reference its startxref points to inside the file.
bool wholePdf(const std::vector<std::uint8_t>& file, const qrb::FileInfo&)
{
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    const std::string_view tail = text.substr(text.size() > 64 ? text.size() - 64 : 0);
    if (!text.starts_with("%PDF-") || tail.find("%%EOF") == std::string_view::npos) {
        return false;
    }
    const auto mark = tail.rfind("startxref");
    if (mark == std::string_view::npos) {
        return false;
    }
    std::string_view number = tail.substr(mark + 9);
    number.remove_prefix(std::min(number.find_first_not_of(" \r\n"), number.size()));
    std::uint64_t offset = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), offset);
    if (error != std::errc{} || end == number.data() || offset >= text.size()) {
        return false;
    }
    // A cross-reference table, or a stream object: "N G obj".
    const std::string_view xref = text.substr(offset, 32);
    return xref.starts_with("xref") || xref.find(" obj") != std::string_view::npos;
}

bool wholeTiff(const std::vector<std::uint8_t>& bytes, const qrb::FileInfo& page)
{
    TiffMemoryFile file;
    file.input = bytes;
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(openTiffMemory(file, "r"), [](TIFF* t) {
        if (t != nullptr) {
            TIFFClose(t);
        }
    });
    if (!tiff) {
        return false;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width != page.width || height != page.height) {
        return false;
    }
    const std::uint32_t strips = TIFFNumberOfStrips(tiff.get());
    for (std::uint32_t i = 0; i < strips; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff.get(), i);
        const std::uint64_t size = TIFFGetStrileByteCount(tiff.get(), i);
        if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
            return false;
        }
    }
    return strips > 0 && file.error.empty() && holdsDirectories(tiff.get(), bytes);
}

} // namespace qrbconv
