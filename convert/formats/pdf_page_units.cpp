#include "formats/pdf_page_units.hpp"

#include <algorithm>
#include <cstdio>

namespace qrbconv {

namespace {

// A side of 72 * pixels / dpi units lies within these.
constexpr double kMinUnits = 3;
constexpr double kMaxUnits = 14400;

bool fits(std::uint64_t shortest, std::uint64_t longest, std::uint64_t dpi)
{
    return 72.0 * static_cast<double>(shortest) / static_cast<double>(dpi) >= kMinUnits &&
           72.0 * static_cast<double>(longest) / static_cast<double>(dpi) <= kMaxUnits;
}

} // namespace

Result<PdfPageUnits> pdfPageUnitsOf(const PdfPage& page, const PdfSettings& settings)
{
    const std::uint64_t shortest = std::min(page.width, page.height);
    const std::uint64_t longest = std::max(page.width, page.height);
    if (settings.level == PdfA::None || fits(shortest, longest, settings.dpi)) {
        return PdfPageUnits{settings.dpi, {}};
    }
    // The resolution in units nearest the page's own that fits: as coarse as the shortest
    // side allows, or as fine as the longest needs.
    const std::uint64_t coarsest = shortest * 72 / 3;
    const std::uint64_t finest = (longest * 72 + 14399) / 14400;
    const std::uint64_t dpi = settings.dpi > coarsest ? coarsest : finest;
    const std::string size = std::to_string(page.width) + " x " + std::to_string(page.height) + " pixels at " +
                             std::to_string(settings.dpi) + " dpi";
    if (dpi == 0 || !fits(shortest, longest, dpi)) {
        return Failure{ErrorKind::Refused, {}, "a page of " + size + " is beyond every page size PDF/A allows (sides "
                                               "of 3 to 14,400 units, one at most 4,800 times the other); give "
                                               "--pdfa none for a plain PDF"};
    }
    if (settings.level == PdfA::A1b) {
        return Failure{ErrorKind::Refused, {}, "a page of " + size + " is beyond PDF/A-1's page sizes (3 to 14,400 "
                                               "points a side); give --pdfa 2b, which measures it in larger or "
                                               "smaller units (UserUnit), or --pdfa none"};
    }
    char unit[32];
    std::snprintf(unit, sizeof unit, "%.6g", static_cast<double>(dpi) / settings.dpi);
    return PdfPageUnits{static_cast<std::uint32_t>(dpi), unit};
}

} // namespace qrbconv
