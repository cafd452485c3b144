#include "qrbconv/pdf_options.hpp"

#include "qrbconv/utf8.hpp"

namespace qrbconv {

namespace {

constexpr OcrLayoutName kOcrLayouts[] = {
    {OcrLayout::Auto, "auto"}, {OcrLayout::Column, "column"}, {OcrLayout::Block, "block"},
    {OcrLayout::Line, "line"}, {OcrLayout::Sparse, "sparse"},
};

} // namespace

std::span<const OcrLayoutName> ocrLayoutNames() { return kOcrLayouts; }

std::optional<OcrLayout> ocrLayoutNamed(std::string_view name)
{
    for (const OcrLayoutName& known : kOcrLayouts) {
        if (known.name == name) {
            return known.layout;
        }
    }
    return std::nullopt;
}

std::optional<PdfA> pdfaNamed(const std::string& name)
{
    if (name == "1b") {
        return PdfA::A1b;
    }
    if (name == "2b") {
        return PdfA::A2b;
    }
    if (name == "3b") {
        return PdfA::A3b;
    }
    if (name == "none") {
        return PdfA::None;
    }
    return std::nullopt;
}

Outcome refuseMetadataText(const std::string& option, const std::string& text)
{
    const auto refused = [&](const std::string& why) {
        return Failure{ErrorKind::Invalid, {}, "--" + option + ": " + why};
    };
    if (!isValidUtf8(text)) {
        return refused("the text is not valid UTF-8; give it in UTF-8");
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 && byte != '\t' && byte != '\n') {
            return refused("the text holds a control character (byte " + std::to_string(byte) +
                           "), which a PDF's XMP cannot hold as its information does; leave it out");
        }
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        if (byte == 0xEF && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE) {
            return refused("the text holds U+FFFE or U+FFFF, which are no characters of XML; leave them out");
        }
    }
    return std::nullopt;
}

std::optional<PdfPages> pdfPagesNamed(const std::string& name)
{
    if (name == "jbig2") {
        return PdfPages::Jbig2;
    }
    if (name == "g4") {
        return PdfPages::G4;
    }
    return std::nullopt;
}

const char* pdfaName(PdfA level)
{
    switch (level) {
    case PdfA::A1b:
        return "1b";
    case PdfA::A2b:
        return "2b";
    case PdfA::A3b:
        return "3b";
    case PdfA::None:
        break;
    }
    return "none";
}

} // namespace qrbconv
