#include "formats/pdf_text_layer.hpp"

#include "formats/pdf_metadata.hpp"

#include <cstdio>

namespace qrbconv {

namespace {

// The word's characters as two-byte codes in hexadecimal: UTF-16 of the basic plane,
// U+FFFD for the others (the identity map has no surrogate pairs).
std::string codesOf(const std::string& utf8)
{
    const std::string text = validUtf8Of(utf8);
    std::string hex;
    std::size_t count = 0;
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
        ++count;
    }
    return hex;
}

} // namespace

std::string textLayerOf(const std::vector<PdfWord>& words, std::uint32_t height, std::uint32_t dpi)
{
    if (words.empty()) {
        return {};
    }
    std::string out = "BT 3 Tr\n";
    for (const PdfWord& word : words) {
        const std::string codes = codesOf(word.text);
        const std::size_t count = codes.size() / 4;
        if (count == 0 || word.right <= word.left || word.bottom <= word.top || word.bottom > height) {
            continue;
        }
        // The font as high as the box, its baseline at the box's bottom; each glyph is half
        // an em wide, so a horizontal scale makes the word as wide as its box.
        const double size = 72.0 * (word.bottom - word.top) / dpi;
        const double width = 72.0 * (word.right - word.left) / dpi;
        const double scale = 100.0 * width / (0.5 * size * static_cast<double>(count));
        char line[160];
        std::snprintf(line, sizeof line, "/F0 %.4f Tf %.4f Tz 1 0 0 1 %s %s Tm <", size, scale,
                      pdfPoints(word.left, dpi).c_str(), pdfPoints(height - word.bottom, dpi).c_str());
        out += line;
        out += codes + "> Tj\n";
    }
    out += "ET\n";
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
