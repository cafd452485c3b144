#include "qrbconv/file_convert.hpp"

#include "qrbconv/existing_output.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/output_file.hpp"
#include "qrbconv/page_proof.hpp"
#include "qrbconv/pixel_limit.hpp"
#include "qrbconv/qrb_input.hpp"
#include "qrbconv/sha256.hpp"
#include "qrbconv/suspect.hpp"

#include "qrb/info.hpp"

namespace qrbconv {

namespace {

FileConversion failed(Failure failure)
{
    FileConversion result;
    result.failure = std::move(failure);
    return result;
}

} // namespace

FileConversion convertFile(const PlannedFile& file, const FileSettings& settings)
{
    const PageOptions& options = settings.page;
    auto read = readQrbInput(file.input, file.found);
    if (!read.ok()) {
        return failed(read.failure());
    }
    const std::string name = inputName(file.input);
    const std::string sourceSha256 = settings.hashSource ? sha256Hex(read.value()) : std::string();
    // What the header claims is checked before a pixel is allocated.
    const qrb::Description described = qrb::describe(read.value());
    std::uint64_t claim = 0;
    if (described) {
        if (auto refused = refuseOverPixelLimit(*described, options.maxPixels, name)) {
            return failed(*refused);
        }
        if (settings.skipExisting && isWholeOutput(file.output, options.format, *described)) {
            FileConversion result;
            result.skipped = true;
            result.sourceSha256 = sourceSha256;
            return result;
        }
        // The bitmap and the writer's copy of it, and with OCR the recogniser's grey copy,
        // a byte a pixel.
        claim = 2 * bitmapBytes(*described);
        if (!options.pdf.ocrLanguage.empty()) {
            claim += std::uint64_t{described->width} * described->height;
        }
    }
    if (!described) {
        return failed(notQrbFailure(name, read.value(), file.found));
    }
    std::optional<BudgetClaim> held;
    if (settings.budget != nullptr) {
        held.emplace(*settings.budget, claim);
    }
    // A damaged page is decoded in any case, so that its rows can be counted.
    PageOptions decoding = options;
    decoding.keepPartial = true;
    auto page = decodePage(read.value(), name, decoding);
    if (!page.ok()) {
        return failed(page.failure());
    }
    FileConversion result;
    result.sourceSha256 = sourceSha256;
    result.rowsDecoded = page.value().decoded.rowsDecoded;
    result.rowsExpected = page.value().decoded.rowsExpected;
    result.codedBytesUnread = page.value().decoded.codedBytesUnread();
    result.suspect = isSuspect(page.value().decoded);
    const Outcome& damage = page.value().damage;
    if (damage && !options.keepPartial) {
        result.failure = Failure{damage->kind, damage->subject, damage->reason + "; nothing written (--keep-partial keeps them)"};
        return result;
    }
    // A page of its own is named by its base name, as with -o, so that both give the same bytes.
    auto image = writePage(page.value(),
                           {file.input, read.value(), {}, file.text, options.pdf.textFolder, &result.warnings,
                            file.alto, file.hocr},
                           name, options);
    if (!image.ok()) {
        result.failure = image.failure();
        return result;
    }
    if (options.prove) {
        if (auto wrong = proveImage(options.format, image.value(), codedPageOf(page.value(), options),
                                    outputName(file.output))) {
            result.failure = std::move(wrong);
            return result;
        }
    }
    if (auto unwritten = writeOutput(file.output, image.value(), file.within)) {
        result.failure = std::move(unwritten);
        return result;
    }
    result.bytes = image.value().size();
    if (settings.hashSource) {
        result.outputSha256 = sha256Hex(image.value());
    }
    if (damage) {
        result.failure = Failure{damage->kind, damage->subject,
                                 damage->reason + "; the recovered rows written to " + outputName(file.output)};
    }
    return result;
}

} // namespace qrbconv
