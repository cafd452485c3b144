#include "cli/convert_options.hpp"

#include "cli/batch.hpp"
#include "cli/command_line.hpp"
#include "cli/options.hpp"
#include "qrbconv/bag.hpp"
#include "qrbconv/numbers.hpp"
#include "qrbconv/utf8.hpp"
#include "qrb/limits.hpp"

#include <array>
#include <filesystem>
#include <optional>

namespace qrbtool {

Result<ConvertOptions> parseConvertOptions(std::span<const std::string> args)
{
    auto parsed = splitArguments(args, optionRules(Command::Convert));
    if (!parsed.ok()) {
        return parsed.failure();
    }
    ConvertOptions options;
    options.threads = defaultJobs();
    options.help = parsed.value().help;
    ConvertRequest& request = options.request;
    bool pdfaGiven = false;
    bool layoutGiven = false;
    for (const auto& [name, value] : parsed.value().options) {
        if (name == "output") {
            request.output = value;
        } else if (name == "outdir") {
            request.outdir = value;
        } else if (name == "format") {
            request.format = formatNamed(value);
            if (!request.format) {
                return badValue(name, value, "a format (png, tiff, pbm or pdf)");
            }
        } else if (name == "jobs") {
            const auto jobs = parseUnsigned(value, 1, 1024);
            if (!jobs) {
                return badValue(name, value, "a number of jobs from 1 to 1024");
            }
            options.threads = static_cast<unsigned>(*jobs);
        } else if (name == "keep-partial") {
            options.keepPartial = true;
        } else if (name == "coded-order") {
            options.codedOrder = true;
        } else if (name == "dpi") {
            const auto dpi = parseUnsigned(value, 1, kMaxDpi);
            if (!dpi) {
                return badValue(name, value, "a resolution from 1 to 100000 dots per inch");
            }
            options.dpi = static_cast<std::uint32_t>(*dpi);
        } else if (name == "title" || name == "author" || name == "subject" || name == "keywords") {
            if (!isValidUtf8(value)) {
                return Failure{ErrorKind::Invalid, {}, "--" + name + ": the text is not valid UTF-8; give it in UTF-8"};
            }
            DocumentMetadata& m = options.metadata;
            (name == "title" ? m.title : name == "author" ? m.author : name == "subject" ? m.subject : m.keywords) =
                value;
        } else if (name == "pdfa") {
            const auto level = pdfaNamed(value);
            if (!level) {
                return badValue(name, value, "a PDF/A level (2b, 3b, 1b or none)");
            }
            options.pdf.level = *level;
            pdfaGiven = true;
        } else if (name == "pdf-pages") {
            const auto pages = pdfPagesNamed(value);
            if (!pages) {
                return badValue(name, value, "a page coding (jbig2 or g4)");
            }
            options.pdf.pages = *pages;
        } else if (name == "embed-sources") {
            options.pdf.embedSources = true;
        } else if (name == "ocr") {
            options.pdf.ocrLanguage = value;
        } else if (name == "ocr-layout") {
            const auto layout = ocrLayoutNamed(value);
            if (!layout) {
                std::string names;
                for (const OcrLayoutName& known : ocrLayoutNames()) {
                    names += (names.empty() ? "" : ", ") + std::string(known.name);
                }
                return badValue(name, value, "a layout (" + names + ")");
            }
            options.pdf.ocrLayout = *layout;
            layoutGiven = true;
        } else if (name == "text") {
            options.pdf.textFolder = value;
        } else if (name == "skip-existing") {
            options.skipExisting = true;
        } else if (name == "strict") {
            options.strict = true;
        } else if (name == "bag") {
            options.bag = true;
        } else if (name == "no-proof") {
            options.prove = false;
        } else if (name == "verbose") {
            options.verbose = true;
        } else if (name == "max-pixels") {
            const auto pixels = parseUnsigned(value, 0, std::uint64_t{qrb::kMaxSide} * qrb::kMaxSide);
            if (!pixels) {
                return badValue(name, value, "a number of pixels (0 for no limit)");
            }
            options.maxPixels = *pixels;
        } else if (name == "memory-budget") {
            const auto bytes = parseByteSize(value);
            if (!bytes) {
                return badValue(name, value, "a size in bytes, such as 4G or 512M");
            }
            options.memoryBudget = *bytes;
        }
    }
    if (options.pdf.embedSources) {
        // The sources inside need PDF/A-3 (or a plain PDF).
        if (pdfaGiven && options.pdf.level != PdfA::A3b && options.pdf.level != PdfA::None) {
            return Failure{ErrorKind::Invalid, {}, "--embed-sources needs PDF/A-3b; leave --pdfa out or give --pdfa 3b"};
        }
        if (!pdfaGiven) {
            options.pdf.level = PdfA::A3b;
        }
    }
    if (!options.pdf.textFolder.empty() && options.pdf.ocrLanguage.empty()) {
        return Failure{ErrorKind::Invalid, {}, "--text needs --ocr LANG: the text is what recognition finds"};
    }
    if (layoutGiven && options.pdf.ocrLanguage.empty()) {
        return Failure{ErrorKind::Invalid, {}, "--ocr-layout needs --ocr LANG: it is how recognition reads a page"};
    }
    request.inputs = parsed.value().operands;
    if (options.bag) {
        if (!request.outdir) {
            return usage("--bag makes the --outdir folder a bag: give --outdir DIR");
        }
        options.bagFolder = *request.outdir;
        request.outdir = (std::filesystem::path(*request.outdir) / kBagPayload).string();
    }
    return options;
}

PageOptions pageOptionsOf(const ConvertOptions& options, ImageFormat format)
{
    PageOptions page;
    page.format = format;
    page.keepPartial = options.keepPartial;
    page.codedOrder = options.codedOrder;
    page.dpi = options.dpi;
    page.metadata = options.metadata;
    page.pdf = options.pdf;
    page.maxPixels = options.maxPixels;
    page.prove = options.prove;
    return page;
}

} // namespace qrbtool
