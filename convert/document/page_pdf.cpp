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

Result<PdfSource> pdfSourceOf(const std::string& path, std::span<const std::uint8_t> bytes)
{
    PdfSource source;
    source.name = path == "-" ? "standard-input.qrb" : path.substr(path.find_last_of('/') + 1);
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

Outcome writeRecognisedText(const std::string& folder, const std::string& output, const std::string& text)
{
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        return Failure{ErrorKind::CannotWrite, folder, "cannot write: the folder cannot be made"};
    }
    std::string name = output == "-" ? "standard-output" : pageNameOf(output);
    const std::string path = folder + "/" + name + ".txt";
    return writeOutput(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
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
    PdfPage shape{page.pixels.width, page.pixels.height, page.info.oneIsBlack, pageNameOf(source.path), {},
                  options.pdf.pages};
    if (options.pdf.embedSources) {
        auto described = pdfSourceOf(source.path, source.bytes);
        if (!described.ok()) {
            return described.failure();
        }
        shape.source = described.value();
    }
    if (!options.pdf.ocrLanguage.empty()) {
        auto recognizer = TextRecognizer::open(options.pdf.ocrLanguage, options.pdf.ocrLayout);
        if (!recognizer.ok()) {
            return recognizer.failure();
        }
        // A page Tesseract cannot read keeps its image and has no text.
        if (auto text = recognizer.value()->recognise(coded); text.ok()) {
            content.lines = std::move(text.value().lines);
            if (!options.pdf.textFolder.empty()) {
                if (auto failed = writeRecognisedText(options.pdf.textFolder, source.path, text.value().text)) {
                    return *failed;
                }
            }
        }
    }
    const std::vector<std::uint8_t> bytes(source.bytes.begin(), source.bytes.end());
    return writePdfInMemory(shape, pdfSettingsOf(options), content, bytes);
}

} // namespace qrbconv
