/*
 * Builds the ALTO and hOCR documents around per-page markup and writes them to their side outputs.
 * Each PageMarkup carries one page in both formats, either recognised elsewhere or made blank
 * here, and the document functions join the pages in vector order between a fixed head and tail.
 * Names placed in the markup go through xmlName first, because they end up in element text as well
 * as in quoted attributes.
 */
#include "document/ocr_markup.hpp"

#include "document/page_pdf.hpp"
#include "formats/pdf_metadata.hpp"
#include "qrbconv/utf8.hpp"

#include <tesseract/baseapi.h>

namespace qrbconv {

namespace {

std::string software() { return std::string("tesseract ") + tesseract::TessBaseAPI::Version(); }

// Tesseract numbers the blocks, lines and words of each page from 0: in a document of
// several pages their IDs are made the page's ("p1_block_0"), as an XML ID is the file's.
std::string pageIdsOf(std::string alto, std::size_t index)
{
    // The leading space keeps the search to attributes named exactly ID, not longer names that end
    // in those letters.
    const std::string mark = " ID=\"";
    const std::string prefix = 'p' + std::to_string(index) + '_';
    // The search resumes just after the mark, where the prefix was inserted; the prefix holds no
    // mark itself, so each ID is changed once. IDs starting with page_ stay as they are.
    for (auto at = alto.find(mark); at != std::string::npos; at = alto.find(mark, at + mark.size())) {
        if (alto.compare(at + mark.size(), 5, "page_") != 0) {
            alto.insert(at + mark.size(), prefix);
        }
    }
    return alto;
}

} // namespace

std::string xmlName(const std::string& name)
{
    std::string escaped;
    // The apostrophe is handled here because the hOCR attributes are delimited by single quotes:
    // Tom's.qrb becomes Tom&#39;s.qrb. Going byte by byte is harmless to UTF-8, where no byte of a
    // multibyte character equals an ASCII one.
    for (const char c : xmlEscaped(validUtf8Of(name))) {
        escaped += c == '\'' ? std::string("&#39;") : std::string(1, c);
    }
    return escaped;
}

// The ALTO and hOCR numbers differ by design of the strings below: index 0 gives ID page_0 and
// PHYSICAL_IMG_NR 0 in ALTO, but id page_1 with ppageno 0 in hOCR. The print space and the bbox
// cover the full page.
PageMarkup blankPageMarkup(std::uint32_t width, std::uint32_t height, const MarkupPage& page)
{
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    const std::string number = std::to_string(page.index);
    PageMarkup markup;
    markup.alto = "\t\t<Page WIDTH=\"" + w + "\" HEIGHT=\"" + h + "\" PHYSICAL_IMG_NR=\"" + number + "\" ID=\"page_" +
                  number + "\">\n\t\t\t<PrintSpace HPOS=\"0\" VPOS=\"0\" WIDTH=\"" + w + "\" HEIGHT=\"" + h +
                  "\">\n\t\t\t</PrintSpace>\n\t\t</Page>\n";
    markup.hocr = "  <div class='ocr_page' id='page_" + std::to_string(page.index + 1) + "' title='image \"" +
                  xmlName(page.image) + "\"; bbox 0 0 " + w + " " + h + "; ppageno " + number + "'>\n  </div>\n";
    return markup;
}

std::string altoDocument(const std::string& source, const std::vector<PageMarkup>& pages)
{
    std::string alto =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<alto xmlns=\"http://www.loc.gov/standards/alto/ns-v4#\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"http://www.loc.gov/standards/"
        "alto/ns-v4# http://www.loc.gov/alto/v4/alto-4-2.xsd\">\n"
        "\t<Description>\n"
        "\t\t<MeasurementUnit>pixel</MeasurementUnit>\n"
        "\t\t<sourceImageInformation>\n"
        "\t\t\t<fileName>" + xmlName(source) + "</fileName>\n"
        "\t\t</sourceImageInformation>\n"
        "\t\t<OCRProcessing ID=\"OCR_0\">\n"
        "\t\t\t<ocrProcessingStep>\n"
        "\t\t\t\t<processingSoftware>\n"
        "\t\t\t\t\t<softwareName>" + xmlEscaped(software()) + "</softwareName>\n"
        "\t\t\t\t</processingSoftware>\n"
        "\t\t\t</ocrProcessingStep>\n"
        "\t\t</OCRProcessing>\n"
        "\t</Description>\n"
        "\t<Layout>\n";
    // A single page keeps its IDs unprefixed. With more, the prefix comes from the position in the
    // vector, not from a stored index, so the second page gets p1_.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        alto += pages.size() == 1 ? pages[i].alto : pageIdsOf(pages[i].alto, i);
    }
    return alto + "\t</Layout>\n</alto>\n";
}

std::string hocrDocument(const std::string& source, const std::vector<PageMarkup>& pages)
{
    std::string hocr =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
        "    \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n"
        " <head>\n"
        "  <title>" + xmlName(source) + "</title>\n"
        "  <meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\"/>\n"
        "  <meta name='ocr-system' content='" + xmlEscaped(software()) + "'/>\n"
        "  <meta name='ocr-capabilities' content='ocr_page ocr_carea ocr_par ocr_line ocrx_word ocrp_wconf'/>\n"
        " </head>\n"
        " <body>\n";
    // Unlike the ALTO pages, these are joined unchanged, so their ids must already differ from
    // page to page.
    for (const PageMarkup& page : pages) {
        hocr += page.hocr;
    }
    return hocr + " </body>\n</html>\n";
}

// ALTO is written first, and if that fails hOCR is not attempted. A document is only assembled
// when its path is given, and having neither path counts as success.
Outcome writePageMarkup(const std::string& alto, const std::string& hocr, const PdfOptions& options,
                        const std::string& source, const std::vector<PageMarkup>& pages)
{
    if (!alto.empty()) {
        if (auto failed = writeRecognisedText(alto, options.altoFolder, altoDocument(source, pages))) {
            return failed;
        }
    }
    if (!hocr.empty()) {
        return writeRecognisedText(hocr, options.hocrFolder, hocrDocument(source, pages));
    }
    return std::nullopt;
}

} // namespace qrbconv
