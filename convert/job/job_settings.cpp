/*
 * Takes the options of a conversion one by one as name and text, then settles and checks them as a
 * whole. setJobOption parses a single value and stores it in the JobSettings, knowing nothing of
 * the other options, so their order does not matter. What depends on several options waits for
 * validateJob, which has to run after the last of them. The two are joined by flags such as
 * pdfaGiven and layoutGiven, which tell a value that was asked for from one that is only the
 * default. Both return an empty Outcome on success.
 */
#include "qrbconv/convert_job.hpp"

#include "qrbconv/bag.hpp"
#include "qrbconv/numbers.hpp"
#include "qrbconv/utf8.hpp"
#include "qrb/limits.hpp"

#include <algorithm>
#include <filesystem>
#include <thread>

namespace qrbconv {

namespace {

Failure invalid(std::string message) { return {ErrorKind::Invalid, {}, std::move(message)}; }

// For --dpi with the text 0 this reads: --dpi: '0' is not a resolution from 1 to 100000 dots per
// inch. The caller's words therefore have to fit after "is not".
Failure badValue(std::string_view option, std::string_view text, std::string_view expected)
{
    return invalid("--" + std::string(option) + ": '" + std::string(text) + "' is not " + std::string(expected));
}

// The options that only a PDF takes, by name, and whether the settings give each.
struct PdfOnly {
    const char* name;
    bool given;
};

} // namespace

Outcome setJobOption(JobSettings& settings, std::string_view name, const std::string& value)
{
    ConvertRequest& request = settings.request;
    PageOptions& page = settings.page;
    if (name == "output") {
        request.output = value;
    } else if (name == "outdir") {
        request.outdir = value;
    } else if (name == "format") {
        // Stored before it is tested: a name that is not known leaves the format empty, whatever
        // it was before.
        request.format = formatNamed(value);
        if (!request.format) {
            return badValue(name, value, "a format (png, tiff, pbm or pdf)");
        }
    } else if (name == "jobs") {
        const auto jobs = parseUnsigned(value, 1, 1024);
        if (!jobs) {
            return badValue(name, value, "a number of jobs from 1 to 1024");
        }
        // The parsed range ends at 1024, so the cast to unsigned loses nothing.
        settings.threads = static_cast<unsigned>(*jobs);
    } else if (name == "keep-partial") {
        // A switch: naming it is enough, and the value is not looked at. The other options that
        // store true or false work the same way.
        page.keepPartial = true;
    } else if (name == "coded-order") {
        page.codedOrder = true;
    } else if (name == "dpi") {
        const auto dpi = parseUnsigned(value, 1, kMaxDpi);
        if (!dpi) {
            return badValue(name, value, "a resolution from 1 to 100000 dots per inch");
        }
        page.dpi = static_cast<std::uint32_t>(*dpi);
    } else if (name == "title" || name == "author" || name == "subject" || name == "keywords") {
        // Tested before it is stored, so the metadata takes no text that was refused.
        if (auto refused = refuseMetadataText(std::string(name), value)) {
            return refused;
        }
        DocumentMetadata& m = page.metadata;
        (name == "title" ? m.title : name == "author" ? m.author : name == "subject" ? m.subject : m.keywords) = value;
    } else if (name == "pdfa") {
        const auto level = pdfaNamed(value);
        if (!level) {
            return badValue(name, value, "a PDF/A level (2b, 3b, 1b or none)");
        }
        page.pdf.level = *level;
        // The level alone cannot show whether it was asked for. Even --pdfa none counts as given,
        // and validateJob then leaves the level as it is.
        settings.pdfaGiven = true;
    } else if (name == "pdf-pages") {
        const auto pages = pdfPagesNamed(value);
        if (!pages) {
            return badValue(name, value, "a page coding (jbig2 or g4)");
        }
        page.pdf.pages = *pages;  // TIFF pages are G4 whatever it says
    } else if (name == "embed-sources") {
        page.pdf.embedSources = true;
    } else if (name == "ocr") {
        page.pdf.ocrLanguage = value;
    } else if (name == "ocr-layout") {
        const auto layout = ocrLayoutNamed(value);
        if (!layout) {
            // The names come from the same table family as the lookup, so the message needs no
            // change when a layout is added. Two names a and b read "a layout (a, b)".
            std::string names;
            for (const OcrLayoutName& known : ocrLayoutNames()) {
                names += (names.empty() ? "" : ", ") + std::string(known.name);
            }
            return badValue(name, value, "a layout (" + names + ")");
        }
        page.pdf.ocrLayout = *layout;
        settings.layoutGiven = true;
    } else if (name == "text") {
        page.pdf.textFolder = value;
    } else if (name == "alto") {
        page.pdf.altoFolder = value;
    } else if (name == "hocr") {
        page.pdf.hocrFolder = value;
    } else if (name == "skip-existing") {
        settings.skipExisting = true;
    } else if (name == "strict") {
        settings.strict = true;
    } else if (name == "bag") {
        settings.bag = true;
    } else if (name == "per-folder") {
        settings.perFolder = true;
    } else if (name == "remove-strays") {
        settings.removeStrays = true;
    } else if (name == "no-proof") {
        page.prove = false;
    } else if (name == "verbose") {
        settings.verbose = true;
    } else if (name == "max-pixels") {
        // One side is widened to 64 bits first, so that the product is computed in 64 bits.
        const auto pixels = parseUnsigned(value, 0, std::uint64_t{qrb::kMaxSide} * qrb::kMaxSide);
        if (!pixels) {
            return badValue(name, value, "a number of pixels (0 for no limit)");
        }
        page.maxPixels = *pixels;
    } else if (name == "memory-budget") {
        const auto bytes = parseByteSize(value);
        if (!bytes) {
            return badValue(name, value, "a size in bytes, such as 4G or 512M");
        }
        settings.memoryBudget = *bytes;
    } else {
        return invalid("--" + std::string(name) + ": not an option of a conversion");
    }
    return std::nullopt;
}

// Changes the settings as well as checking them: it may raise the PDF/A level, fills in
// page.format and recordFolder, and moves outdir for a bag. It stops at the first rule broken.
Outcome validateJob(JobSettings& settings)
{
    PageOptions& page = settings.page;
    ConvertRequest& request = settings.request;
    // A second pass over a bag would take the payload folder for the record folder and append the
    // payload name to outdir once more.
    if (settings.validated) {
        return std::nullopt;
    }
    if (page.pdf.embedSources) {
        // The sources inside need PDF/A-3 (or a plain PDF).
        if (settings.pdfaGiven && page.pdf.level != PdfA::A3b && page.pdf.level != PdfA::None) {
            return invalid("--embed-sources needs PDF/A-3b; leave --pdfa out or give --pdfa 3b");
        }
        // With no level asked for, embedding chooses PDF/A-3b by itself; only a level that was
        // asked for can conflict.
        if (!settings.pdfaGiven) {
            page.pdf.level = PdfA::A3b;
        }
    }
    for (const SideOutputKind& side : sideOutputKinds()) {
        // The table holds a pointer to the member with each kind's folder, so a kind added there
        // is checked here too.
        if (!(page.pdf.*side.folder).empty() && page.pdf.ocrLanguage.empty()) {
            return invalid("--" + std::string(side.option) + " needs --ocr LANG: the text is what recognition finds");
        }
    }
    if (settings.layoutGiven && page.pdf.ocrLanguage.empty()) {
        return invalid("--ocr-layout needs --ocr LANG: it is how recognition reads a page");
    }
    // The format as the plan will take it: named, or told by the output's name.
    std::optional<ImageFormat> format = request.format;
    // A named format wins over the output's name, and "-" has no name to tell by, so it becomes
    // PBM. Only if both leave the format open does an outdir make it PNG.
    if (!format && request.output) {
        format = *request.output == "-" ? std::optional(ImageFormat::Pbm) : formatOfPath(*request.output);
    }
    if (!format && request.outdir) {
        format = ImageFormat::Png;
    }
    // The fallback goes to page.format only. The local format stays empty when nothing told it,
    // and the check of PDF options below is then skipped.
    page.format = format.value_or(ImageFormat::Png);
    if (format && *format != ImageFormat::Pdf) {
        // The first option given in this order is the one reported: --ocr and --author with TIFF
        // name --ocr. The title and the page coding are not listed, so they pass for any format.
        const PdfOnly pdfOnly[] = {{"ocr", !page.pdf.ocrLanguage.empty()},
                                   {"embed-sources", page.pdf.embedSources},
                                   {"pdfa", settings.pdfaGiven},
                                   {"author", !page.metadata.author.empty()},
                                   {"subject", !page.metadata.subject.empty()},
                                   {"keywords", !page.metadata.keywords.empty()}};
        for (const auto& option : pdfOnly) {
            if (option.given) {
                return invalid("--" + std::string(option.name) + " applies to PDF only, not to " +
                               std::string(nameOf(*format)) + "; leave it out or convert to PDF");
            }
        }
    }
    if (settings.bag) {
        if (!request.outdir) {
            return invalid("--bag makes the --outdir folder a bag: give --outdir DIR");
        }
        // Has to come before outdir is changed: for out, the record stays in out while the files
        // go to the payload folder below it.
        settings.recordFolder = *request.outdir;
        request.outdir = (std::filesystem::path(*request.outdir) / kBagPayload).string();
    } else if (request.outdir) {
        settings.recordFolder = *request.outdir;
    } else {
        if (settings.skipExisting) {
            return invalid("--skip-existing resumes a run into a folder: give --outdir DIR");
        }
    }
    // Tests the settled page.format, so --outdir without a format is refused here, having become
    // PNG above.
    if (settings.perFolder && (!request.outdir || (page.format != ImageFormat::Pdf && page.format != ImageFormat::Tiff))) {
        return invalid("--per-folder makes a PDF or TIFF document of each folder: give --outdir DIR and -f pdf or tiff");
    }
    if (settings.removeStrays && !settings.bag) {
        return invalid("--remove-strays tidies a bag: give --bag");
    }
    page.pdf.ocrMessages = settings.verbose;
    settings.validated = true;
    return std::nullopt;
}

} // namespace qrbconv
