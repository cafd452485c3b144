#include "qrbconv/pdf_options.hpp"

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

} // namespace qrbconv
