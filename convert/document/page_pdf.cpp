#include "document/page_pdf.hpp"

#include "document/text_recognizer.hpp"
#include "formats/source_date.hpp"
#include "qrbconv/output_file.hpp"

#include <openssl/evp.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace qrbconv {

std::string pageNameOf(const std::string& path)
{
    if (path == "-") {
        return {};
    }
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

std::string pageLabelOf(const std::string& path, const std::string& name)
{
    if (path == "-" || name.empty()) {
        return pageNameOf(path);
    }
    std::string label = name;
    const std::size_t slash = label.find_last_of('/');
    const std::size_t dot = label.find_last_of('.');
    if (dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1)) {
        label.erase(dot);
    }
    return label;
}

std::string sourceNameOf(const std::string& path, const std::string& name)
{
    return path == "-" ? "standard-input.qrb" : !name.empty() ? name : path.substr(path.find_last_of('/') + 1);
}

Result<PdfSource> pdfSourceOf(const std::string& path, const std::string& name, std::span<const std::uint8_t> bytes)
{
    PdfSource source;
    source.name = sourceNameOf(path, name);
    source.size = bytes.size();
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), source.md5.data(), &size, EVP_md5(), nullptr) != 1 ||
        size != source.md5.size()) {
        return Failure{ErrorKind::Internal, {}, "MD5 failed"};
    }
    auto made = madeTime();
    if (!made.ok()) {
        return made.failure();
    }
    source.modified = made.value();
    struct stat status {};
    if (path != "-" && ::stat(path.c_str(), &status) == 0) {
        // No later than SOURCE_DATE_EPOCH, when it is set, as reproducible builds clamp times.
        const bool clamped = std::getenv("SOURCE_DATE_EPOCH") != nullptr;
        source.modified = clamped ? std::min<std::int64_t>(status.st_mtime, made.value()) : status.st_mtime;
    }
    return source;
}

PdfSettings pdfSettingsOf(const PageOptions& options)
{
    PdfSettings settings;
    settings.dpi = options.dpi != 0 ? options.dpi : kDefaultDpi;
    settings.level = options.pdf.level;
    settings.metadata = options.metadata;
    settings.textLayer = !options.pdf.ocrLanguage.empty();
    return settings;
}

Outcome writeRecognisedText(const std::string& path, const std::string& within, const std::string& text)
{
    return writeOutput(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, within);
}

Result<std::vector<std::uint8_t>> writePdfOfPage(const DecodedPage& page, const PageSourceFile& source,
                                                 const std::string& name, const PageOptions& options)
{
    const CodedPage coded = codedPageOf(page, options);
    auto image = pdfImageOf(coded, options.pdf.pages);
    if (!image.ok()) {
        return Failure{image.failure().kind, name, image.failure().message()};
    }
    PdfPageContent content;
    content.image = std::move(image.value());
    PdfPage shape{page.pixels.width, page.pixels.height, page.info.oneIsBlack, pageLabelOf(source.path, source.name), {},
                  options.pdf.pages};
    if (options.pdf.embedSources) {
        auto described = pdfSourceOf(source.path, source.name, source.bytes);
        if (!described.ok()) {
            return described.failure();
        }
        shape.source = described.value();
    }
    if (!options.pdf.ocrLanguage.empty()) {
        auto recognizer = TextRecognizer::open(options.pdf.ocrLanguage, options.pdf.ocrLayout, options.pdf.ocrMessages);
        if (!recognizer.ok()) {
            return recognizer.failure();
        }
        // A page Tesseract cannot read keeps its image, has no text (an empty side output)
        // and a warning.
        std::string recognised;
        const MarkupPage markupPage{0, sourceNameOf(source.path, source.name)};
        PageMarkup markup = blankPageMarkup(coded.pixels.width, coded.pixels.height, markupPage);
        const bool marked = !source.altoOutput.empty() || !source.hocrOutput.empty();
        auto text = recognizer.value()->recognise(coded, marked ? std::optional(markupPage) : std::nullopt);
        if (text.ok() && text.value().confidence < kMinTextConfidence) {
            if (source.warnings != nullptr) {
                source.warnings->push_back(lowConfidenceText(name, text.value().confidence));
            }
        } else if (text.ok()) {
            content.lines = std::move(text.value().lines);
            recognised = std::move(text.value().text);
            if (marked) {
                markup = std::move(text.value().markup);
            }
        } else if (source.warnings != nullptr) {
            source.warnings->push_back(name + ": warning: " + text.failure().message() + "; the page has no text");
        }
        if (!source.textOutput.empty()) {
            if (auto failed = writeRecognisedText(source.textOutput, source.textWithin, recognised)) {
                return *failed;
            }
        }
        if (auto failed = writePageMarkup(source.altoOutput, source.hocrOutput, options.pdf, markupPage.image, {markup})) {
            return *failed;
        }
    }
    const std::vector<std::uint8_t> bytes(source.bytes.begin(), source.bytes.end());
    auto pdf = writePdfInMemory(shape, pdfSettingsOf(options), content, bytes);
    if (!pdf.ok() && pdf.failure().subject.empty()) {
        return Failure{pdf.failure().kind, name, pdf.failure().reason};
    }
    return pdf;
}

} // namespace qrbconv
