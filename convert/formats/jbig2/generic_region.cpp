#include "formats/jbig2/generic_region.hpp"

#include <cstring>

namespace qrbconv::jbig2 {

namespace {

// The context of SLTP, template 0's typical-prediction bit (T.88, 6.2.5.7).
constexpr std::uint32_t kSltpContext = 0x9B25;

// A row of the region as coded: its bytes inverted if asked, the bits past the width
// cleared, with a zero byte before and two after, so that the windows below read pixels
// outside the row as 0, as the decoder does.
class PaddedRow {
public:
    explicit PaddedRow(std::size_t bytes) : bytes_(bytes + 3, 0) {}
    void load(std::span<const std::uint8_t> row, std::uint32_t width, bool invert)
    {
        const std::size_t whole = (width + 7) / 8;
        std::uint8_t* out = bytes_.data() + 1;
        const std::uint8_t flip = invert ? 0xFF : 0x00;
        for (std::size_t i = 0; i < whole; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] ^ flip);
        }
        if ((width & 7) != 0) {
            out[whole - 1] &= static_cast<std::uint8_t>(0xFF00u >> (width & 7));
        }
    }
    // Pixels 8 * (b - 1) to 8 * (b + 1) + 7 in 24 bits, the first the highest: pixel
    // 8 * b + i + d is bit 15 - i - d.
    std::uint32_t window(std::size_t b) const
    {
        return (std::uint32_t{bytes_[b]} << 16) | (std::uint32_t{bytes_[b + 1]} << 8) | bytes_[b + 2];
    }
    std::uint8_t byte(std::size_t b) const { return bytes_[b + 1]; }
    bool operator==(const PaddedRow& other) const { return bytes_ == other.bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Where an adaptive pixel is read from: which of the three rows' windows (0 the row
// itself, whose pixels left of the one coded are known, 1 the row above, 2 the one above
// that), and the shift that brings it to bit 0 for the byte's first pixel.
struct AtSource {
    unsigned row;
    unsigned shift;
};

// One row's pixels coded; `above` and `twoAbove` the rows before it. The context's fixed
// pixels come from the windows in a few shifts; with the nominal adaptive pixels the
// whole context is three contiguous fields: x-1..x-4 of the row itself, x+3..x-3 of the
// row above, x+2..x-2 of the one above that.
template <bool kNominal>
void encodeRow(MqEncoder& coder, MqContext* contexts, const PaddedRow& row, const PaddedRow& above,
               const PaddedRow& twoAbove, std::uint32_t width, const std::array<AtSource, 4>& at)
{
    std::uint32_t done = 0;  // the pixels coded in this row, the last in bit 0
    const std::size_t bytes = (width + 7) / 8;
    for (std::size_t b = 0; b < bytes; ++b) {
        const std::uint32_t windows[3] = {row.window(b), above.window(b), twoAbove.window(b)};
        const std::uint32_t r1 = windows[1];
        const std::uint32_t r2 = windows[2];
        const std::uint32_t pixels = row.byte(b);
        // Each adaptive pixel for the byte's eight pixels, the first the highest bit.
        std::uint32_t adaptive[4] = {};
        if constexpr (!kNominal) {
            for (std::size_t k = 0; k < 4; ++k) {
                adaptive[k] = (windows[at[k].row] >> (at[k].shift - 7)) & 0xFF;
            }
        }
        const unsigned count = b + 1 < bytes || (width & 7) == 0 ? 8 : width & 7;
        // Eight white pixels in white surroundings, each of context 0: once white is that
        // context's more probable symbol, as it is after the first few, they are one run.
        // The windows' bits tested cover x-3..x+3 of the row above and x-2..x+2 of the one
        // above that for each of the eight.
        if (pixels == 0 && (done & 0xF) == 0 && (r1 & 0x7FFE0) == 0 && (r2 & 0x3FFC0) == 0 &&
            (contexts[0] & 1u) == 0 && (adaptive[0] | adaptive[1] | adaptive[2] | adaptive[3]) == 0) {
            coder.encodeMpsRun(contexts[0], count);
            done <<= count;
            continue;
        }
        for (unsigned i = 0; i < count; ++i) {
            std::uint32_t context;
            if constexpr (kNominal) {
                context = (done & 0xF) | ((r1 >> (12 - i)) & 0x7F) << 4 | ((r2 >> (13 - i)) & 0x1F) << 11;
            } else {
                const auto pixel = [&](std::size_t k) { return (adaptive[k] >> (7 - i)) & 1; };
                context = (done & 0xF) | pixel(0) << 4 | ((r1 >> (13 - i)) & 0x1F) << 5 | pixel(1) << 10 |
                          pixel(2) << 11 | ((r2 >> (14 - i)) & 0x7) << 12 | pixel(3) << 15;
            }
            const std::uint32_t bit = (pixels >> (7 - i)) & 1;
            coder.encode(contexts[context], bit);
            done = (done << 1) | bit;
        }
    }
}

bool onFixedPixel(AtPixel p)
{
    return (p.y == 0 && p.x >= -4) || (p.y == -1 && p.x >= -2 && p.x <= 2) || (p.y == -2 && p.x >= -1 && p.x <= 1);
}

} // namespace

bool codableAt(const AtPixels& at)
{
    for (const AtPixel p : at) {
        const bool inRows = (p.y == -1 || p.y == -2) && p.x >= -8 && p.x <= 8;
        const bool inRow = p.y == 0 && p.x < 0 && p.x >= -8;
        if ((!inRows && !inRow) || onFixedPixel(p)) {
            return false;
        }
    }
    return true;
}

void encodeGenericPixels(MqEncoder& coder, std::span<MqContext> contexts, const GenericSource& source,
                         const AtPixels& at, bool typicalPrediction)
{
    const qrb::Bitmap& pixels = source.pixels;
    const bool nominal = std::memcmp(&at, &kNominalAt, sizeof at) == 0;
    std::array<AtSource, 4> sources{};
    for (std::size_t k = 0; k < at.size(); ++k) {
        // Pixel 8 * b + i + d of a window is its bit 15 - i - d.
        sources[k] = {static_cast<unsigned>(-at[k].y), static_cast<unsigned>(15 - at[k].x)};
    }
    const std::size_t bytes = (pixels.width + 7) / 8;
    // Three rows in turn: the one coded and the two above it, blank above the region.
    PaddedRow rows[3] = {PaddedRow(bytes), PaddedRow(bytes), PaddedRow(bytes)};
    bool typical = false;  // LTP: the previous row was coded as a copy of the one above it
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        PaddedRow& row = rows[y % 3];
        const PaddedRow& above = rows[(y + 2) % 3];
        const PaddedRow& twoAbove = rows[(y + 1) % 3];
        row.load(pixels.row(y), pixels.width, source.invert);
        if (typicalPrediction) {
            // A row equal to the one above is one decision; the first row is always
            // coded, whatever a decoder takes the row above the region to be.
            const bool same = y > 0 && row == above;
            coder.encode(contexts[kSltpContext], same != typical ? 1 : 0);
            typical = same;
            if (same) {
                continue;
            }
        }
        if (nominal) {
            encodeRow<true>(coder, contexts.data(), row, above, twoAbove, pixels.width, sources);
        } else {
            encodeRow<false>(coder, contexts.data(), row, above, twoAbove, pixels.width, sources);
        }
    }
}

std::vector<std::uint8_t> encodeGenericRegion(const GenericSource& source, const AtPixels& at)
{
    std::vector<std::uint8_t> out;
    out.reserve(source.pixels.bits.size() / 16 + 64);
    MqEncoder coder(out);
    std::vector<MqContext> contexts(kGenericContexts, 0);
    encodeGenericPixels(coder, contexts, source, at, true);
    coder.flush();
    return out;
}

} // namespace qrbconv::jbig2
