#include "formats/g4_strip.hpp"

#include "qrbconv/tiff_format.hpp"
#include "qrbconv/tiff_memory_file.hpp"

#include <memory>

namespace qrbconv {

namespace {

struct CloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

Failure failed(const TiffMemoryFile& file) { return {ErrorKind::Internal, {}, "G4 coder failed: " + file.error}; }

} // namespace

Result<std::vector<std::uint8_t>> g4Strip(const CodedPage& page)
{
    // The TIFF is only the envelope libtiff's coder writes into: a single strip, taken
    // out again raw.
    auto tiff = writeTiff(page);
    if (!tiff.ok()) {
        return tiff.failure();
    }
    TiffMemoryFile file;
    file.input = tiff.value();
    TiffHandle reader(openTiffMemory(file, "r"));
    if (!reader || TIFFNumberOfStrips(reader.get()) != 1) {
        return failed(file);
    }
    const std::uint64_t bytes = TIFFGetStrileByteCount(reader.get(), 0);
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(bytes));
    if (TIFFReadRawStrip(reader.get(), 0, strip.data(), static_cast<tmsize_t>(strip.size())) !=
        static_cast<tmsize_t>(strip.size())) {
        return failed(file);
    }
    return strip;
}

} // namespace qrbconv
