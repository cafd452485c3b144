#include "formats/pdf_text_layer.hpp"

#include "formats/pdf_metadata.hpp"

#include <algorithm>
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
    struct Drawn {
        const PdfWord* word;
        std::string codes;
        double advance;  // of each of its glyphs, in points, to fill its box
    };
    std::string out;
    std::vector<Drawn> drawn;
    for (const PdfLine& line : lines) {
        if (line.bottom <= line.top || line.bottom > height) {
            continue;
        }
        drawn.clear();
        for (const PdfWord& word : line.words) {
            std::string codes = codesOf(word.text);
            if (!codes.empty() && word.right > word.left) {
                const double advance = points(word.right - word.left) / static_cast<double>(codes.size() / 4);
                drawn.push_back({&word, std::move(codes), advance});
            }
        }
        if (drawn.empty()) {
            continue;
        }
        // One text object a line, in one size and one horizontal scale, as extractors
        // group the glyphs of a line or a paragraph by their size: the font's ascent
        // reaches from the baseline to the band's top. Each glyph is half an em wide; the
        // scale is that of the word with the widest glyphs, and the others' glyphs are
        // drawn closer by their character spacing (never apart, which would read as
        // spaces), so that each word fills its box. A word of one glyph has no inside to
        // break and so sets the scale only when it is all there is. Between words stands a
        // real space, moved by a TJ adjustment to end where the next word starts.
        const double size = points(line.bottom - line.top) * 1000.0 / kGlyphlessAscent;
        double widest = 0;
        for (const bool singles : {false, true}) {
            for (const Drawn& d : drawn) {
                if (singles || d.codes.size() > 4) {
                    widest = std::max(widest, d.advance);
                }
            }
            if (widest > 0) {
                break;
            }
        }
        const double scale = widest / (0.5 * size);  // Tz / 100
        out += "BT 3 Tr /F0 " + pdfNumber(size, 4) + " Tf " + pdfNumber(100.0 * scale, 3) + " Tz 1 0 0 1 " +
               pdfPoints(drawn.front().word->left, dpi) + " " + pdfPoints(height - line.bottom, dpi) + " Tm\n";
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const double spacing = drawn[i].advance / scale - 0.5 * size;  // Tc
            out += pdfNumber(spacing, 4) + " Tc [";
            if (i > 0) {
                // The space's advance, its half em and the spacing, less the adjustment,
                // is the gap from the previous word's right edge.
                const double gap = points(static_cast<double>(drawn[i].word->left) - drawn[i - 1].word->right);
                out += "<0020> " + pdfNumber(1000.0 * (0.5 * size + spacing - gap / scale) / size, 2) + " ";
            }
            out += "<" + drawn[i].codes + ">] TJ\n";
        }
        out += "ET\n";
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
