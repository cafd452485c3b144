#include "document/text_recognizer.hpp"

#include "qrbconv/utf8.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qrbconv {

namespace {

// Letters, digits and underscores, joined by '+': never a path into the data folder.
bool isLanguageList(const std::string& languages)
{
    bool nameStarted = false;
    for (const char c : languages) {
        if (c == '+') {
            if (!nameStarted) {
                return false;
            }
            nameStarted = false;
        } else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') {
            nameStarted = true;
        } else {
            return false;
        }
    }
    return nameStarted;
}

tesseract::PageSegMode segmentationOf(OcrLayout layout)
{
    switch (layout) {
    case OcrLayout::Auto:
        return tesseract::PSM_AUTO;
    case OcrLayout::Column:
        return tesseract::PSM_SINGLE_COLUMN;
    case OcrLayout::Block:
        return tesseract::PSM_SINGLE_BLOCK;
    case OcrLayout::Line:
        return tesseract::PSM_SINGLE_LINE;
    case OcrLayout::Sparse:
        return tesseract::PSM_SPARSE_TEXT;
    }
    return tesseract::PSM_AUTO;
}

// The band of the line at `line`: from the height Tesseract fits to its rows' tall letters
// down to its baseline (at the middle of the line). Lines of a column so stand as evenly
// apart as their baselines, whatever letters each holds, which extractors need to see them
// as one block. False when Tesseract has no baseline for it.
bool setBand(const tesseract::ResultIterator& line, std::uint32_t height, PdfLine& out)
{
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    if (!line.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2)) {
        return false;
    }
    float rowHeight = 0;
    float descenders = 0;
    float ascenders = 0;
    line.RowAttributes(&rowHeight, &descenders, &ascenders);
    // The row height Tesseract gives takes in part of the descenders, more for a line
    // that has some; without them it is the same for every line of one type size.
    const double bottom = (y1 + y2) / 2.0;
    const double top = bottom - (rowHeight + descenders);
    if (top < 0 || bottom > height || bottom - top < 1) {
        return false;
    }
    out.top = static_cast<std::uint32_t>(std::lround(top));
    out.bottom = static_cast<std::uint32_t>(std::lround(bottom));
    return true;
}

std::string ownedText(char* text)
{
    std::string owned = text != nullptr ? text : "";
    delete[] text;
    return owned;
}

} // namespace

std::string languagePackages(const std::string& languages)
{
    std::string packages;
    std::string name;
    const auto flush = [&] {
        if (!name.empty()) {
            if (!packages.empty()) {
                packages += ' ';
            }
            packages += "tesseract-ocr-";
            packages += name;
        }
        name.clear();
    };
    for (const char c : languages) {
        if (c == '+') {
            flush();
        } else {
            name += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    flush();
    return packages;
}

std::string lowConfidenceText(const std::string& name, int confidence)
{
    return name + ": no text layer: the words recognised score " + std::to_string(confidence) +
           " of 100, a picture rather than text";
}

Result<std::unique_ptr<TextRecognizer>> TextRecognizer::open(const std::string& languages, OcrLayout layout, bool messages)
{
    if (!isLanguageList(languages)) {
        return Failure{ErrorKind::Invalid, {}, "--ocr " + languages +
                                               ": not a list of Tesseract languages (such as eng or deu+eng)"};
    }
    // Tesseract's own OpenMP regions run on the calling thread alone: the pages are what
    // runs in parallel (-j), and recognisers each asking for ten threads crowd the cores
    // many times over (16 pages took 16.9 s on 8 threads against 1.8 s so); one thread a
    // page also keeps the result the same from run to run. The setting is the process's,
    // as OpenMP keeps it; nothing else here uses OpenMP.
    omp_set_max_active_levels(0);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        return Failure{ErrorKind::Invalid, {}, "--ocr " + languages +
                                               ": the language data are not installed (Debian packages: " +
                                               languagePackages(languages) + ")"};
    }
    // Without it the API reads the page as one block, two columns line by line across.
    api->SetPageSegMode(segmentationOf(layout));
    // Where Tesseract writes its messages is the process's: set by every recogniser.
    api->SetVariable("debug_file", messages ? "" : "/dev/null");
    return std::unique_ptr<TextRecognizer>(new TextRecognizer(std::move(api)));
}

Outcome checkOcrLanguages(const std::string& languages)
{
    auto recognizer = TextRecognizer::open(languages);
    if (!recognizer.ok()) {
        return recognizer.failure();
    }
    return std::nullopt;
}

TextRecognizer::TextRecognizer(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}

TextRecognizer::~TextRecognizer()
{
    api_->End();
}

Result<RecognisedText> TextRecognizer::recognise(const CodedPage& page, const std::optional<MarkupPage>& markup)
{
    const qrb::Bitmap& pixels = page.pixels;
    // Tesseract's one bit a pixel has 1 for white.
    std::vector<std::uint8_t> white(static_cast<std::size_t>(pixels.stride) * pixels.height);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        copyRow(pixels.row(y), pixels.width, page.oneIsBlack, white.data() + std::size_t{y} * pixels.stride);
    }
    api_->SetImage(white.data(), static_cast<int>(pixels.width), static_cast<int>(pixels.height), 0,
                   static_cast<int>(pixels.stride));
    api_->SetSourceResolution(page.dpi != 0 ? static_cast<int>(page.dpi) : static_cast<int>(kDefaultDpi));
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        return Failure{ErrorKind::Damaged, {}, "the text could not be recognised"};
    }
    RecognisedText result;
    std::unique_ptr<tesseract::ResultIterator> words(api_->GetIterator());
    bool bandOfWords = false;  // the line's band is its words' boxes
    if (words) {
        do {
            if (words->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || result.lines.empty()) {
                if (result.lines.empty() || !result.lines.back().words.empty()) {
                    result.lines.emplace_back();
                }
                bandOfWords = !setBand(*words, pixels.height, result.lines.back());
            }
            std::string text = ownedText(words->GetUTF8Text(tesseract::RIL_WORD));
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (text.empty() || !words->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
                continue;
            }
            PdfLine& line = result.lines.back();
            if (bandOfWords) {
                const bool first = line.words.empty();
                line.top = first ? static_cast<std::uint32_t>(top) : std::min<std::uint32_t>(line.top, top);
                line.bottom = first ? static_cast<std::uint32_t>(bottom) : std::max<std::uint32_t>(line.bottom, bottom);
            }
            line.words.push_back({std::move(text), static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                                  static_cast<std::uint32_t>(right), static_cast<std::uint32_t>(bottom)});
        } while (words->Next(tesseract::RIL_WORD));
    }
    if (!result.lines.empty() && result.lines.back().words.empty()) {
        result.lines.pop_back();
    }
    result.text = ownedText(api_->GetUTF8Text());
    if (!result.lines.empty()) {
        result.confidence = api_->MeanTextConf();
    }
    if (markup) {
        const int number = static_cast<int>(markup->index);
        api_->SetInputName(validUtf8Of(markup->image).c_str());
        result.markup = {ownedText(api_->GetAltoText(number)), ownedText(api_->GetHOCRText(number))};
    }
    api_->Clear();
    return result;
}

} // namespace qrbconv
