#include "page_convert.hpp"

#include "pbm_format.hpp"
#include "png_format.hpp"
#include "qrb_input.hpp"
#include "tiff_format.hpp"

#include "qrb/info.hpp"

namespace qrbtool {

namespace {

Result<std::vector<std::uint8_t>> writeImage(ImageFormat format, const CodedPage& page)
{
    switch (format) {
    case ImageFormat::Png:
        return writePng(page);
    case ImageFormat::Tiff:
        return writeTiff(page);
    case ImageFormat::Pbm:
        return writePbm(page);
    }
    return Failure{ExitStatus::Internal, "unknown format"};
}

} // namespace

Result<ConvertedPage> convertPage(std::span<const std::uint8_t> qrbFile, const std::string& name,
                                  const PageOptions& options)
{
    const qrb::Description described = qrb::describe(qrbFile);
    if (!described) {
        return Failure{ExitStatus::NotRecognised, name + ": " + notQrbText(qrbFile.size())};
    }
    const qrb::FileInfo& info = *described;
    if (info.width == 0 || info.height == 0) {
        return Failure{ExitStatus::Refused, name + ": empty image (" + std::to_string(info.width) + " x " +
                                                std::to_string(info.height) + " pixels), nothing to convert"};
    }
    ConvertedPage page;
    qrb::Bitmap pixels;
    page.decoded = qrb::decode(qrbFile, pixels, {.order = qrb::RowOrder::Coded});
    if (page.decoded.status == qrb::DecodeStatus::NoMemory) {
        return Failure{ExitStatus::Internal, name + ": out of memory"};
    }
    if (!page.decoded.complete()) {
        const Failure damage{statusOf(page.decoded.status), name + ": " + damageText(page.decoded, info.codedBytes)};
        if (!options.keepPartial) {
            return Failure{damage.status, damage.message + "; nothing written (--keep-partial keeps them)"};
        }
        page.damage = damage;
    }
    auto image = writeImage(options.format, {pixels, info.oneIsBlack, info.orientation});
    if (!image.ok()) {
        return Failure{image.failure().status, name + ": " + image.failure().message};
    }
    page.image = std::move(image.value());
    return page;
}

} // namespace qrbtool
