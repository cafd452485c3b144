// Round trip: an arbitrary bitmap, with dimensions and encoder options from the input, is
// encoded, then decoded through the checking host (the filter's way in) and through the
// public API. Lossless options must give back every pixel; synthesising every pair must
// get wrong exactly the pixels the encoder says. Rows arrive in order, each index once,
// and the stream the encoder wrote must not end before its last row.

#include "bitmap_input.hpp"
#include "checking_host.hpp"
#include "decoder/load.hpp"
#include "encoder/encode_image.hpp"
#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace {

using namespace qrb;

// Pixels of row `y` of `image` that differ from `row`, over the image's width.
std::uint64_t differingPixels(const Bitmap& image, std::uint32_t y, const std::uint8_t* row)
{
    std::uint64_t count = 0;
    const auto expected = image.row(y);
    for (std::uint32_t i = 0; i < image.stride; ++i) {
        std::uint8_t diff = static_cast<std::uint8_t>(expected[i] ^ row[i]);
        if (i + 1 == image.stride && image.width % 8 != 0) {
            diff = static_cast<std::uint8_t>(diff & (0xFF00u >> (image.width % 8)));
        }
        count += static_cast<std::uint64_t>(std::popcount(diff));
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::BitmapInput input = fuzz::parseBitmapInput({data, size});
    const Bitmap& image = input.image;
    const EncodeOptions& options = input.options;
    const EncodeResult encoded = encodeImage(image, options, input.plainChoice ? ModeChoice::Plain : ModeChoice::Costed);

    const bool badOptions = (options.orientation != 1 && options.orientation != 4) ||
                            (options.synthesiseAll && options.modeWord <= 1);
    if (badOptions) {
        QRB_FUZZ_CHECK(encoded.status == EncodeStatus::BadOptions);
        return 0;
    }
    if (encoded.status == EncodeStatus::Unexpressible) {
        QRB_FUZZ_CHECK(image.width > 32767);  // only a run longer than any chunks code
        return 0;
    }
    QRB_FUZZ_CHECK(encoded.status == EncodeStatus::Ok);
    QRB_FUZZ_CHECK(encoded.file.size() >= kHeaderSize);

    const Description info = describe(encoded.file);
    QRB_FUZZ_CHECK(bool(info));
    QRB_FUZZ_CHECK(info->width == image.width && info->height == image.height);
    QRB_FUZZ_CHECK(info->orientation == options.orientation && info->oneIsBlack == options.oneIsBlack);
    QRB_FUZZ_CHECK(info->modeWord == options.modeWord);
    QRB_FUZZ_CHECK(!options.wideRuns || !info->narrowRuns);
    const std::uint32_t pairs = (image.height + 1) / 2;
    QRB_FUZZ_CHECK(encoded.synthesisedPairs <= pairs);
    if (!info->synthesisFlags) {
        QRB_FUZZ_CHECK(encoded.synthesisedPairs == 0);
    }

    // The filter's way: the checking host with a descriptor of the file's own size.
    fuzz::HostScenario scenario;
    scenario.imageHeight = static_cast<std::int32_t>(image.height);
    scenario.recordedHeight = image.height;
    const RowGeometry geometry = loadGeometry(image.width, paddedBytesPerLine(image.width));
    fuzz::CheckingHost host(encoded.file, scenario, geometry);
    host.keepRows(true);
    const LoadReport report = loadImage(host, fuzz::CheckingHost::kFileHandle, geometry);
    host.checkAfterLoad(report);
    QRB_FUZZ_CHECK(report.result == LoadResult::Done);
    QRB_FUZZ_CHECK(!report.dataEnded);
    QRB_FUZZ_CHECK(report.rowsDelivered == static_cast<std::int32_t>(image.height));

    // Rows arrive in coded order: coded row y is row uprightRow(y) of the page encoded.
    std::uint64_t wrong = 0;
    const std::vector<std::uint8_t>& rows = host.deliveredRows();
    for (std::uint32_t y = 0; y < image.height; ++y) {
        wrong += differingPixels(image, info->uprightRow(y), rows.data() + std::size_t{y} * geometry.bytesPerLine);
    }
    QRB_FUZZ_CHECK(wrong == (options.synthesiseAll ? encoded.differingPixels : 0));

    // The public API's way: the same pixels, upright.
    Bitmap decoded;
    const DecodeResult result = decode(encoded.file, decoded);
    QRB_FUZZ_CHECK(result.status == DecodeStatus::Complete);
    QRB_FUZZ_CHECK(decoded.width == image.width && decoded.height == image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        QRB_FUZZ_CHECK(differingPixels(decoded, info->uprightRow(y), rows.data() + std::size_t{y} * geometry.bytesPerLine) == 0);
    }
    return 0;
}
