#include "qrbconv/pdf_options.hpp"

namespace qrbconv {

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
