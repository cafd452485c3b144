#include "formats/pdf_text_layer.hpp"

#include "formats/pdf_metadata.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qrbconv {

namespace {

// The word's characters as two-byte codes in hexadecimal: UTF-16 of the basic plane,
// U+FFFD for the others (the identity map has no surrogate pairs).
std::string codesOf(const std::string& utf8)
{
    const std::string text = validUtf8Of(utf8);
    std::string hex;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0;
        std::size_t length = 1;
        if (b < 0x80) {
            c = b;
        } else if (b < 0xE0) {
            c = b & 0x1F;
            length = 2;
        } else if (b < 0xF0) {
            c = b & 0x0F;
            length = 3;
        } else {
            c = b & 0x07;
            length = 4;
        }
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        if (c > 0xFFFF) {
            c = 0xFFFD;
        }
        char code[8];
        std::snprintf(code, sizeof code, "%04X", c);
        hex += code;
    }
    return hex;
}

} // namespace

std::string textLayerOf(const std::vector<PdfLine>& lines, std::uint32_t height, std::uint32_t dpi)
{
    const auto points = [dpi](double pixels) { return 72.0 * pixels / dpi; };
    // A number as it is written, so that where the text stands is reckoned from what a
    // reader reads, and rounding does not add up along a line.
    const auto rounded = [](double value, int places) {
        const double unit = std::pow(10.0, places);
        return std::round(value * unit) / unit;
    };
    std::string out;
    for (const PdfLine& line : lines) {
        if (line.bottom <= line.top || line.bottom > height) {
            continue;
        }
        // One text object a line, one size and baseline: the font's ascent reaches from
        // the baseline to the band's top. Each glyph is half an em wide, so each word's
        // horizontal scale (Tz) makes it as wide as its box; between words stands a real
        // space, its advance adjusted (TJ) to end where the next word's box starts.
        const double size = rounded(points(line.bottom - line.top) * 1000.0 / kGlyphlessAscent, 4);
        if (!(size > 0)) {
            continue;  // smaller than a ten-thousandth of a point, at an absurd resolution
        }
        double pen = 0;  // where the next glyph starts, in points from the page's left
        std::string text;
        for (const PdfWord& word : line.words) {
            const std::string codes = codesOf(word.text);
            if (codes.empty() || word.right <= word.left) {
                continue;
            }
            const double glyphs = static_cast<double>(codes.size() / 4);
            const double scale =
                std::max(0.1, rounded(100.0 * points(word.right - word.left) / (0.5 * size * glyphs), 1));
            const double stretch = size * scale / 100.0;  // an em's advance at this scale
            if (text.empty()) {
                text = "BT 3 Tr /F0 " + pdfNumber(size, 4) + " Tf 1 0 0 1 " + pdfPoints(word.left, dpi) + " " +
                       pdfPoints(height - line.bottom, dpi) + " Tm\n" + pdfNumber(scale, 1) + " Tz <" + codes +
                       "> Tj\n";
                pen = points(word.left);
            } else {
                const double adjustment = rounded(1000.0 * (0.5 - (points(word.left) - pen) / stretch), 0);
                text += pdfNumber(scale, 1) + " Tz [<0020> " + pdfNumber(adjustment, 0) + " <" + codes + ">] TJ\n";
                pen += (0.5 - adjustment / 1000.0) * stretch;
            }
            pen += 0.5 * glyphs * stretch;
        }
        if (!text.empty()) {
            out += text + "ET\n";
        }
    }
    return out;
}

std::string identityToUnicode()
{
    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A range may not cross its last byte's bounds: one a high byte, the surrogates left out.
    std::string ranges;
    int count = 0;
    for (int high = 0; high < 256; ++high) {
        if (high >= 0xD8 && high <= 0xDF) {
            continue;
        }
        char range[40];
        std::snprintf(range, sizeof range, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
        ranges += range;
        if (++count == 100) {
            map += "100 beginbfrange\n" + ranges + "endbfrange\n";
            ranges.clear();
            count = 0;
        }
    }
    if (count > 0) {
        map += std::to_string(count) + " beginbfrange\n" + ranges + "endbfrange\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

} // namespace qrbconv
