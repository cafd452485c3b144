#include "qrbconv/page.hpp"

#include "document/page_pdf.hpp"
#include "formats/source_date.hpp"
#include "qrbconv/format_io.hpp"
#include "qrbconv/qrb_input.hpp"

namespace qrbconv {

Result<DecodedPage> decodePage(std::span<const std::uint8_t> qrbFile, const std::string& name,
                               const PageOptions& options)
{
    const qrb::Description described = qrb::describe(qrbFile);
    if (!described) {
        return notQrbFailure(name, qrbFile);
    }
    DecodedPage page;
    page.info = *described;
    if (page.info.width == 0 || page.info.height == 0) {
        return Failure{ErrorKind::Refused, name, "empty image (" + std::to_string(page.info.width) + " x " +
                                                std::to_string(page.info.height) + " pixels), nothing to convert"};
    }
    if (auto refused = refuseOverPixelLimit(page.info, options.maxPixels, name)) {
        return *refused;
    }
    const auto order = options.codedOrder ? qrb::RowOrder::Coded : qrb::RowOrder::Upright;
    page.decoded = qrb::decode(qrbFile, page.pixels, {.order = order, .maxPixels = options.maxPixels});
    if (page.decoded.status == qrb::DecodeStatus::NoMemory) {
        return Failure{ErrorKind::Internal, name, "out of memory"};
    }
    if (!page.decoded.complete()) {
        const Failure damage{kindOf(page.decoded.status), name, damageText(page.decoded, page.info.codedBytes)};
        if (!options.keepPartial) {
            return Failure{damage.kind, damage.subject, damage.reason + "; nothing written (--keep-partial keeps them)"};
        }
        page.damage = damage;
    }
    return page;
}

CodedPage codedPageOf(const DecodedPage& page, const PageOptions& options, PageNames names)
{
    // Upright rows are Orientation 1 whatever the file's code.
    const std::uint32_t orientation = options.codedOrder ? page.info.orientation : qrb::kStoredTopDown;
    return {page.pixels, page.info.oneIsBlack, orientation, options.dpi, std::move(names)};
}

Result<std::vector<std::uint8_t>> writePage(const DecodedPage& page, const PageSourceFile& source,
                                            const std::string& name, const PageOptions& options)
{
    if (options.format == ImageFormat::Pdf) {
        return writePdfOfPage(page, source, name, options);
    }
    auto made = madeTime();
    if (!made.ok()) {
        return made.failure();
    }
    const PageNames names{options.metadata.title, pageLabelOf(source.path, source.name), made.value()};
    auto image = ioOf(options.format).write(codedPageOf(page, options, names), options.metadata.title);
    if (!image.ok()) {
        return Failure{image.failure().kind, name, image.failure().message()};
    }
    return image;
}

Result<ConvertedPage> convertPage(std::span<const std::uint8_t> qrbFile, const std::string& name,
                                  const PageOptions& options)
{
    auto decoded = decodePage(qrbFile, name, options);
    if (!decoded.ok()) {
        return decoded.failure();
    }
    auto image = writePage(decoded.value(), {name, qrbFile}, name, options);
    if (!image.ok()) {
        return image.failure();
    }
    ConvertedPage page;
    page.image = std::move(image.value());
    page.decoded = decoded.value().decoded;
    page.damage = std::move(decoded.value().damage);
    return page;
}

} // namespace qrbconv
