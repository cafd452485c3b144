#include "progressive_page.hpp"

namespace qrb::desktop {

namespace {

constexpr std::size_t kHeaderBytes = QRB_HEADER_SIZE;

// A decode of a file cut short ends at the row the bytes ran out in: that row, and the
// row synthesised with it, may come out otherwise once more bytes arrive, and one more row
// is repeated after them. Every row before those was rebuilt from received bits only.
constexpr std::uint32_t kRowsNotFinalAtTheCut = 2;

DecodeResult decodeFrom(const ProgressivePage& page, std::uint32_t firstRow, const RowSink& sink)
{
    return decodeRows(
        page.file,
        [&](const DecodedRow& row) {
            if (row.index >= firstRow) {
                sink(row);
            }
            return true;
        },
        PixelValues::BlackIsOne);
}

} // namespace

bool receive(ProgressivePage& page, std::span<const std::uint8_t> bytes)
{
    page.file.insert(page.file.end(), bytes.begin(), bytes.end());
    if (page.described || page.file.size() < kHeaderBytes) {
        return false;
    }
    page.header = describe(page.file);
    page.described = true;
    return true;
}

RowRange decodeReceived(ProgressivePage& page, const RowSink& sink)
{
    const RowRange none{page.rowsFinal, page.rowsFinal};
    if (!page.header || page.file.size() <= kHeaderBytes || page.file.size() < 2 * page.bytesLastDecoded) {
        return none;
    }
    page.bytesLastDecoded = page.file.size();
    const DecodeResult partial = decodeFrom(page, page.rowsFinal, sink);
    const std::uint32_t final = partial.complete() ? partial.rowsDelivered
                                : partial.rowsDecoded > kRowsNotFinalAtTheCut
                                    ? partial.rowsDecoded - kRowsNotFinalAtTheCut
                                    : 0;
    if (final <= page.rowsFinal) {
        return none;
    }
    const RowRange became{page.rowsFinal, final};
    page.rowsFinal = final;
    return became;
}

DecodeResult decodeWhole(ProgressivePage& page, const RowSink& sink)
{
    const DecodeResult whole = decodeFrom(page, page.rowsFinal, sink);
    page.rowsFinal = whole.rowsDelivered;
    return whole;
}

} // namespace qrb::desktop
