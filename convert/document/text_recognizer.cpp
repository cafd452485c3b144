#include "document/text_recognizer.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <cctype>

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

Result<std::unique_ptr<TextRecognizer>> TextRecognizer::open(const std::string& languages, bool messages)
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

Result<RecognisedText> TextRecognizer::recognise(const CodedPage& page)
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
    if (words) {
        do {
            std::string text = ownedText(words->GetUTF8Text(tesseract::RIL_WORD));
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (text.empty() || !words->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
                continue;
            }
            result.words.push_back({std::move(text), static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                                    static_cast<std::uint32_t>(right), static_cast<std::uint32_t>(bottom)});
        } while (words->Next(tesseract::RIL_WORD));
    }
    result.text = ownedText(api_->GetUTF8Text());
    if (!result.words.empty()) {
        result.confidence = api_->MeanTextConf();
    }
    api_->Clear();
    return result;
}

} // namespace qrbconv
