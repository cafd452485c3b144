#pragma once
// A page's words found by Tesseract (through its C++ API): each word's text and box, and
// the page's text in reading order. One recogniser a thread: an instance is not shared.

#include "document/ocr_markup.hpp"
#include "formats/pdf_document.hpp"
#include "qrbconv/error.hpp"
#include "qrbconv/page_image.hpp"
#include "qrbconv/pdf_options.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace qrbconv {

struct RecognisedText {
    std::vector<PdfLine> lines;  // in reading order, in the page's pixels
    std::string text;            // UTF-8, in the same order, lines ending in newlines
    int confidence = 100;        // Tesseract's mean score of the words, 0 to 100
    PageMarkup markup;           // when asked for
};

// Below this mean score the words are taken for a picture misread (a dithered photograph)
// rather than text: the page gets no text layer, and a line says so.
inline constexpr int kMinTextConfidence = 40;

// The line for a page whose words scored too low, `name` the input as messages show it.
std::string lowConfidenceText(const std::string& name, int confidence);

class TextRecognizer {
public:
    // `languages` as Tesseract names them ("eng", "deu+eng"). A name that is not one, or a
    // language whose data are not installed, is a Refused failure naming the package.
    // Tesseract's own messages (an image too large for it, ...) go nowhere unless `messages`.
    static Result<std::unique_ptr<TextRecognizer>> open(const std::string& languages,
                                                        OcrLayout layout = OcrLayout::Auto, bool messages = false);
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // The words of the page as it is drawn: the pixels as the page's rows stand, and with
    // `markup` the page's ALTO and hOCR. A failure when Tesseract cannot read the page.
    Result<RecognisedText> recognise(const CodedPage& page, const std::optional<MarkupPage>& markup = {});

private:
    explicit TextRecognizer(std::unique_ptr<tesseract::TessBaseAPI> api);
    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

// The Debian package of each language of "deu+chi_sim": "tesseract-ocr-deu tesseract-ocr-chi-sim".
std::string languagePackages(const std::string& languages);

} // namespace qrbconv
