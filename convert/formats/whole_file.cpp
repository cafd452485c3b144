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

// The first directory, its entries and the offset of the next one all inside the file.
bool holdsDirectory(TIFF* tiff, const std::vector<std::uint8_t>& bytes)
{
    const bool big = TIFFIsBigTIFF(tiff) != 0;
    const std::uint64_t at = TIFFCurrentDirOffset(tiff);
    const std::uint64_t countBytes = big ? 8 : 2;
    if (at > bytes.size() || bytes.size() - at < countBytes) {
        return false;
    }
    std::uint64_t entries = 0;
    const bool littleEndian = bytes[0] == 'I';
    for (std::uint64_t i = 0; i < countBytes; ++i) {
        const std::uint64_t byte = bytes[at + (littleEndian ? countBytes - 1 - i : i)];
        entries = entries << 8 | byte;
    }
    const std::uint64_t size = countBytes + entries * (big ? 20 : 12) + (big ? 8 : 4);
    return bytes.size() - at >= size;
}

} // namespace

bool wholePng(const std::vector<std::uint8_t>& file, const qrb::FileInfo& page)
{
    static constexpr std::array<std::uint8_t, 16> start{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                                        0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    static constexpr std::array<std::uint8_t, 12> end{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    return file.size() >= 33 + end.size() && std::equal(start.begin(), start.end(), file.begin()) &&
           bigEndian32(&file[16]) == page.width && bigEndian32(&file[20]) == page.height &&
           std::equal(end.begin(), end.end(), file.end() - end.size());
}

bool wholePbm(const std::vector<std::uint8_t>& file, const qrb::FileInfo& page)
{
    // As qrbtool writes it: "P4\nW H\n" and the rows.
    const std::string header = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
    const std::uint64_t rows = (std::uint64_t{page.width} + 7) / 8 * page.height;
    return file.size() == header.size() + rows && std::equal(header.begin(), header.end(), file.begin());
}

// A PDF's page size depends on --dpi; its header and its end-of-file marker must be there.
bool wholePdf(const std::vector<std::uint8_t>& file, const qrb::FileInfo&)
{
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    const std::string_view tail = text.substr(text.size() > 32 ? text.size() - 32 : 0);
    return text.starts_with("%PDF-") && tail.find("%%EOF") != std::string_view::npos;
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
    return strips > 0 && file.error.empty() && holdsDirectory(tiff.get(), bytes);
}

} // namespace qrbconv
