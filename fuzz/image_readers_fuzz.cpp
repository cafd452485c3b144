// qrbtool's image readers: the first byte of the input picks PBM (our own parser), PNG or
// TIFF (our code around libpng's and libtiff's readers, with libtiff reading from memory
// through our client functions); the rest is the file. Checked: a refusal is a failure
// that names the file and is not an internal fault; an image that is read has sides of 1
// to 65,535 and storage that matches them, and a bilevel one has the bits past its width
// clear and comes back identical through each of the three writers and its reader.

#include "checking_host.hpp"
#include "qrbconv/page_image.hpp"
#include "qrbconv/pbm_format.hpp"
#include "qrbconv/png_format.hpp"
#include "qrbconv/tiff_format.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace qrbconv;

const std::string kName = "input";
// Images larger than this are not written back: the check is the same, only slower.
constexpr std::uint64_t kLargestRewrite = std::uint64_t{1} << 22;

using Reader = Result<SourceImage> (*)(std::span<const std::uint8_t>, const std::string&);

void checkFailure(const Failure& failure)
{
    QRB_FUZZ_CHECK(failure.kind != ErrorKind::Internal);
    QRB_FUZZ_CHECK(failure.subject == kName && !failure.reason.empty());
}

void checkBitmap(const qrb::Bitmap& image)
{
    QRB_FUZZ_CHECK(image.width >= 1 && image.width <= 65535 && image.height >= 1 && image.height <= 65535);
    QRB_FUZZ_CHECK(image.stride == (image.width + 7) / 8);
    QRB_FUZZ_CHECK(image.bits.size() == std::size_t{image.stride} * image.height);
    if (image.width % 8 != 0) {
        const auto pad = static_cast<std::uint8_t>(0xFFu >> (image.width % 8));
        for (std::uint32_t y = 0; y < image.height; ++y) {
            QRB_FUZZ_CHECK((image.row(y)[image.stride - 1] & pad) == 0);
        }
    }
}

void checkRewrite(const qrb::Bitmap& image, std::vector<std::uint8_t> file, Reader reader)
{
    const Result<SourceImage> again = reader(file, kName);
    QRB_FUZZ_CHECK(again.ok());
    QRB_FUZZ_CHECK(again.value().black.has_value());
    QRB_FUZZ_CHECK(*again.value().black == image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    constexpr Reader readers[] = {readPbm, readPng, readTiff};
    const Reader reader = readers[data[0] % 3];
    const std::span<const std::uint8_t> file(data + 1, size - 1);

    const Result<SourceImage> read = reader(file, kName);
    if (!read.ok()) {
        checkFailure(read.failure());
        return 0;
    }
    const SourceImage& source = read.value();
    if (!source.black) {
        const GreyImage& grey = source.grey;
        QRB_FUZZ_CHECK(grey.width >= 1 && grey.width <= 65535 && grey.height >= 1 && grey.height <= 65535);
        QRB_FUZZ_CHECK(grey.levels.size() == std::size_t{grey.width} * grey.height);
        return 0;
    }
    const qrb::Bitmap& image = *source.black;
    checkBitmap(image);
    if (std::uint64_t{image.width} * image.height > kLargestRewrite) {
        return 0;
    }
    // Tagged top-left, so the TIFF reader takes the rows back as they are stored.
    const CodedPage page{image, true, 1, 0};
    checkRewrite(image, writePbm(page), readPbm);
    Result<std::vector<std::uint8_t>> png = writePng(page);
    QRB_FUZZ_CHECK(png.ok());
    checkRewrite(image, std::move(png.value()), readPng);
    Result<std::vector<std::uint8_t>> tiff = writeTiff(page);
    QRB_FUZZ_CHECK(tiff.ok());
    checkRewrite(image, std::move(tiff.value()), readTiff);
    return 0;
}
