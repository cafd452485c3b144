#include "page/decoded_page.hpp"

#include "page/page_limits.hpp"

namespace qrbwic {

namespace {

PageOutcome outcomeOf(qrb::DecodeStatus status)
{
    switch (status) {
    case qrb::DecodeStatus::Complete:
        return PageOutcome::Whole;
    case qrb::DecodeStatus::Truncated:
    case qrb::DecodeStatus::InvalidData:
        return PageOutcome::Damaged;
    case qrb::DecodeStatus::TooLarge:
        return PageOutcome::TooLarge;
    case qrb::DecodeStatus::NoMemory:
        return PageOutcome::NoMemory;
    default:
        return PageOutcome::NotQrb;
    }
}

} // namespace

DecodedPage decodePage(std::span<const std::uint8_t> file)
{
    DecodedPage page;
    const qrb::DecodeResult result = qrb::decode(
        file, page.pixels,
        {.order = qrb::RowOrder::Upright, .values = qrb::PixelValues::BlackIsOne, .maxPixels = kMaxPixels});
    page.status = result.status;
    page.rowsDecoded = result.rowsDecoded;
    page.suspect = result.suspect;
    page.outcome = outcomeOf(result.status);
    if (page.outcome != PageOutcome::Whole && page.outcome != PageOutcome::Damaged) {
        page.pixels = {};
    }
    return page;
}

} // namespace qrbwic
