#include "qrbconv/document.hpp"

#include "qrbconv/page_proof.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/output_file.hpp"
#include "qrbconv/page.hpp"
#include "formats/pdf_document.hpp"
#include "qrbconv/pixel_limit.hpp"
#include "qrbconv/qrb_input.hpp"
#include "qrbconv/sha256.hpp"
#include "formats/tiff_document.hpp"
#include "document/page_pdf.hpp"
#include "document/page_pipeline.hpp"
#include "document/text_recognizer.hpp"
#include "formats/source_date.hpp"
#include "qrbconv/tiff_format.hpp"

#include "qrb/info.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

namespace qrbconv {

namespace {

// An input that is a page: its header read, its bytes read again when the page is written
// (kept only for standard input, which can be read once).
struct PageSource {
    std::size_t job = 0;  // the input's index on the command line
    qrb::FileInfo info;
    std::vector<std::uint8_t> kept;
    std::optional<PdfSource> embedded;  // with --embed-sources, what was read
    // Of the bytes whose header was read: the page decoded and the file embedded are
    // those bytes, or the page fails.
    std::string sha256;
};

const std::string& nameOfInput(const DocumentJob& job, std::size_t index)
{
    static const std::string none;
    return index < job.names.size() ? job.names[index] : none;
}

// What became of each input that failed, each reported once as it is found.
class PageLedger {
public:
    enum class Kind {
        LeftOut,  // no page at all, found when the headers are read
        Damaged,  // a page of the rows recovered
        Missing,  // no image when the page was to be written
    };

    PageLedger(const DocumentJob& job, Progress& console)
        : job_(job), console_(console), entries_(job.inputs.size())
    {
    }

    void note(std::size_t job, Kind kind, Failure failure)
    {
        std::lock_guard lock(mutex_);
        if (!entries_[job]) {
            console_.report(failure.message());
            entries_[job] = Entry{kind, std::move(failure)};
        }
    }
    bool any(std::optional<Kind> kind = std::nullopt) const { return !names(kind).empty(); }
    std::size_t count() const
    {
        const auto failed = [](const std::optional<Entry>& entry) { return entry.has_value(); };
        return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), failed));
    }
    // The status of the first failed input in command-line order.
    std::optional<ErrorKind> firstKind() const
    {
        for (const auto& entry : entries_) {
            if (entry) {
                return entry->failure.kind;
            }
        }
        return std::nullopt;
    }
    // "a.qrb, b.qrb": the failed inputs, or those of one kind.
    std::string names(std::optional<Kind> kind = std::nullopt) const
    {
        std::string text;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i] && (!kind || entries_[i]->kind == *kind)) {
                text += (text.empty() ? "" : ", ") + inputName(job_.inputs[i]);
            }
        }
        return text;
    }

private:
    struct Entry {
        Kind kind;
        Failure failure;
    };
    const DocumentJob& job_;
    Progress& console_;
    std::mutex mutex_;  // pages fail on the pipeline's threads
    std::vector<std::optional<Entry>> entries_;
};

using Kind = PageLedger::Kind;


// Every input's header, read before anything is written: the pages' sizes are needed
// first, and an input that is no page at all is found early.
std::vector<PageSource> readHeaders(const DocumentJob& document, PageLedger& ledger, Progress& console)
{
    std::vector<PageSource> sources;
    for (std::size_t job = 0; job < document.inputs.size(); ++job) {
        const std::string& input = document.inputs[job];
        auto file = readQrbInput(input);
        Outcome failed;
        std::optional<qrb::Description> described;
        if (!file.ok()) {
            failed = file.failure();
        } else if (described = qrb::describe(file.value()); !*described) {
            failed = notQrbFailure(inputName(input), file.value());
        } else if ((*described)->width == 0 || (*described)->height == 0) {
            failed = Failure{ErrorKind::Refused, inputName(input), "empty image (" +
                                                      std::to_string((*described)->width) + " x " +
                                                      std::to_string((*described)->height) + " pixels), not a page"};
        } else {
            failed = refuseOverPixelLimit(**described, document.page.maxPixels, inputName(input));
        }
        if (failed) {
            ledger.note(job, Kind::LeftOut, *failed);
            console.advance();
            continue;
        }
        PageSource source{job, **described, {}, {}, sha256Hex(file.value())};
        if (document.page.pdf.embedSources && document.page.format == ImageFormat::Pdf) {
            auto embedded = pdfSourceOf(input, nameOfInput(document, job), file.value());
            if (!embedded.ok()) {
                ledger.note(job, Kind::LeftOut, embedded.failure());
                console.advance();
                continue;
            }
            source.embedded = embedded.value();
        }
        if (input == "-") {
            source.kept = std::move(file.value());
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

// The page decoded, or nothing with the failure noted: a page that has no image now,
// damaged without keepPartial, or gone or changed since its header was read.
std::optional<DecodedPage> decodeSource(const PageSource& source, const DocumentJob& job,
                                        const PageOptions& pageOptions, PageLedger& ledger)
{
    const std::string& input = job.inputs[source.job];
    auto read = source.kept.empty() ? readInput(input) : Result<std::vector<std::uint8_t>>(source.kept);
    if (!read.ok()) {
        ledger.note(source.job, Kind::Missing, read.failure());
        return std::nullopt;
    }
    if (sha256Hex(read.value()) != source.sha256) {
        ledger.note(source.job, Kind::Missing, {ErrorKind::CannotRead, inputName(input), "changed while being read"});
        return std::nullopt;
    }
    auto page = decodePage(read.value(), inputName(input), pageOptions);
    if (!page.ok()) {
        ledger.note(source.job, Kind::Missing, page.failure());
        return std::nullopt;
    }
    const qrb::FileInfo& now = page.value().info;
    const qrb::FileInfo& then = source.info;
    if (now.width != then.width || now.height != then.height || now.oneIsBlack != then.oneIsBlack) {
        ledger.note(source.job, Kind::Missing,
                    {ErrorKind::CannotRead, inputName(input), "changed while being read"});
        return std::nullopt;
    }
    if (const Outcome& damage = page.value().damage) {
        ledger.note(source.job, Kind::Damaged,
                    {damage->kind, damage->subject, damage->reason + "; the rows recovered make its page"});
    }
    return std::move(page.value());
}

// One page made ready to be written, on a pipeline thread: what the writer takes of it.
struct MadePage {
    PdfPageContent content;  // the image data and the words; no data when the page failed
    std::string text;        // the recognised text, for --text
    PageMarkup markup;       // the page as ALTO and hOCR, for --alto and --hocr
    bool failed = false;
};

// The pages of a document made on `job.threads` threads, each by the one per-page step,
// with a recogniser a thread when the text is asked for.
class DocumentPages {
public:
    DocumentPages(const std::vector<PageSource>& sources, const DocumentJob& job, PageLedger& ledger,
                  Progress& console)
        : sources_(sources), job_(job), ledger_(ledger), console_(console), recognizers_(job.threads + 1),
          pipeline_(sources.size(), job.threads, [this](std::size_t i, unsigned slot) { return make(i, slot); })
    {
    }
    std::shared_ptr<const MadePage> take(std::size_t index) { return pipeline_.take(index); }

private:
    // The per-page step: decode, code (JBIG2 or G4), prove, recognise. The decoded page
    // lives only here; what leaves is its coded data and its words.
    MadePage make(std::size_t index, unsigned slot)
    {
        const PageSource& source = sources_[index];
        const PageOptions& options = job_.page;
        MadePage made;
        auto page = decodeSource(source, job_, options, ledger_);
        console_.advance();
        if (!page) {
            made.failed = true;
            return made;
        }
        const std::string& input = job_.inputs[source.job];
        const CodedPage coded = codedPageOf(*page, options);
        // A TIFF's pages are G4 whatever a PDF's would be.
        const PdfPages coding = options.format == ImageFormat::Pdf ? options.pdf.pages : PdfPages::G4;
        auto image = pdfImageOf(coded, coding);
        if (!image.ok()) {
            ledger_.note(source.job, Kind::Missing, image.failure());
            made.failed = true;
            return made;
        }
        // The one place where the decoded page and the data written for it are both in
        // memory: the page is proven here, its data decoded by libtiff (G4) or jbig2dec
        // (JBIG2) and compared; a mismatch writes nothing.
        const auto prove = coding == PdfPages::Jbig2 ? proveJbig2Stream : proveG4Strip;
        if (auto wrong = options.prove ? prove(image.value().data, coded, inputName(input)) : Outcome{}) {
            ledger_.note(source.job, Kind::Missing, *wrong);
            made.failed = true;
            return made;
        }
        made.content.image = std::move(image.value());
        if (!options.pdf.ocrLanguage.empty()) {
            const MarkupPage marked{index, sourceNameOf(input, nameOfInput(job_, source.job))};
            made.markup = blankPageMarkup(coded.pixels.width, coded.pixels.height, marked);
            recognise(slot, marked, coded, inputName(input), made);
        }
        return made;
    }

    void recognise(unsigned slot, const MarkupPage& page, const CodedPage& coded, const std::string& name,
                   MadePage& made)
    {
        auto& recognizer = recognizers_[slot];
        if (!recognizer) {
            auto opened =
                TextRecognizer::open(job_.page.pdf.ocrLanguage, job_.page.pdf.ocrLayout, job_.page.pdf.ocrMessages);
            if (!opened.ok()) {
                console_.report(opened.failure().message());
                return;
            }
            recognizer = std::move(opened.value());
        }
        const bool marked = !job_.alto.empty() || !job_.hocr.empty();
        auto text = recognizer->recognise(coded, marked ? std::optional(page) : std::nullopt);
        if (!text.ok()) {
            console_.report(name + ": warning: " + text.failure().message() + "; the page has no text");
            return;
        }
        if (text.value().confidence < kMinTextConfidence) {
            console_.report(lowConfidenceText(name, text.value().confidence));
            return;
        }
        made.content.lines = std::move(text.value().lines);
        made.text = std::move(text.value().text);
        if (marked) {
            made.markup = std::move(text.value().markup);
        }
    }

    const std::vector<PageSource>& sources_;
    const DocumentJob& job_;
    PageLedger& ledger_;
    Progress& console_;
    // One a pipeline slot, opened when first needed.
    std::vector<std::unique_ptr<TextRecognizer>> recognizers_;
    PagePipeline<MadePage> pipeline_;  // last: its threads use the members above
};

// The recognised text and markup of each page, kept in order as the writer takes the pages.
class DocumentText {
public:
    explicit DocumentText(std::size_t pages) : pages_(pages), markups_(pages) {}
    void keep(std::size_t index, const MadePage& page)
    {
        pages_[index] = page.text;
        markups_[index] = page.markup;
    }
    const std::vector<PageMarkup>& markups() const { return markups_; }
    // The pages apart by form feeds, as a text extractor gives them.
    std::string joined() const
    {
        std::string all;
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            all += (i == 0 ? "" : "\f") + pages_[i];
        }
        return all;
    }

private:
    std::vector<std::string> pages_;
    std::vector<PageMarkup> markups_;
};

Outcome writePdfDocument(const std::vector<PageSource>& sources, const DocumentJob& job, PageLedger& ledger,
                         Progress& console, DocumentText& text, OutputSink& sink)
{
    std::vector<PdfPage> shapes;
    for (const auto& source : sources) {
        shapes.push_back({source.info.width, source.info.height, source.info.oneIsBlack,
                          pageLabelOf(job.inputs[source.job], nameOfInput(job, source.job)), source.embedded,
                          job.page.pdf.pages});
    }
    DocumentPages pages(sources, job, ledger, console);
    const PdfPageData data = [&](std::size_t index) -> std::shared_ptr<const PdfPageContent> {
        auto made = pages.take(index);
        text.keep(index, *made);
        return {made, &made->content};
    };
    // The source read again as it is embedded; a source changed since makes the page fail.
    const PdfSourceData embedded = [&](std::size_t index) -> std::vector<std::uint8_t> {
        const PageSource& source = sources[index];
        const std::string& input = job.inputs[source.job];
        auto read = source.kept.empty() ? readInput(input) : Result<std::vector<std::uint8_t>>(source.kept);
        if (!read.ok()) {
            ledger.note(source.job, Kind::Missing, read.failure());
            return {};
        }
        auto now = pdfSourceOf(input, nameOfInput(job, source.job), read.value());
        if (!now.ok() || now.value().md5 != source.embedded->md5) {
            ledger.note(source.job, Kind::Missing, {ErrorKind::CannotRead, inputName(input), "changed while being read"});
            return {};
        }
        return std::move(read.value());
    };
    return writePdf(shapes, pdfSettingsOf(job.page), data, embedded, sink);
}

Outcome writeTiffDocument(const std::vector<PageSource>& sources, const DocumentJob& job, PageLedger& ledger,
                          Progress& console, DocumentText& text, OutputSink& sink)
{
    const PageOptions& options = job.page;
    // PageNumber counts in 16 bits.
    if (sources.size() > 0xFFFF) {
        return Failure{ErrorKind::Refused, {}, "a TIFF holds at most 65,535 pages; write a PDF"};
    }
    auto made = madeTime();
    if (!made.ok()) {
        return made.failure();
    }
    const std::string document = !options.metadata.title.empty() ? options.metadata.title : pageNameOf(job.output);
    TiffDocument tiff(sink, static_cast<std::uint32_t>(sources.size()));
    DocumentPages pages(sources, job, ledger, console);
    bool whole = true;  // every page so far is in the document
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const PageSource& source = sources[i];
        auto page = pages.take(i);
        text.keep(i, *page);
        // Once a page is missing nothing will be written, but the others are still checked.
        whole = whole && !page->failed;
        if (whole) {
            const std::uint32_t orientation = options.codedOrder ? source.info.orientation : qrb::kStoredTopDown;
            const TiffCodedShape shape{source.info.width, source.info.height, source.info.oneIsBlack, orientation,
                                       options.dpi,
                                       {document, pageLabelOf(job.inputs[source.job], nameOfInput(job, source.job)),
                                        made.value()}};
            if (auto failed = tiff.addCoded(shape, page->content.image.data)) {
                return *failed;
            }
        }
    }
    if (!whole) {
        return std::nullopt;  // the ledger says why nothing is written
    }
    return tiff.finish();
}

} // namespace

std::optional<ErrorKind> convertDocument(const DocumentJob& job, Progress& console)
{
    const std::string& output = job.output;
    PageLedger ledger(job, console);
    const std::vector<PageSource> sources = readHeaders(job, ledger, console);
    // Every page that is in the document must be whole or, when asked for, recovered.
    const auto writable = [&] {
        return !sources.empty() && !ledger.any(Kind::Missing) && (job.page.keepPartial || !ledger.any());
    };
    // The document is written into the output as its pages are decoded; it gets its name
    // only if the writer and the ledger are content.
    std::optional<Failure> writerFailure;
    Outcome written;
    DocumentText text(sources.size());
    if (!writable()) {
        // Nothing will be written, but every page is still checked, so that the last line
        // names every failed one.
        const PageOptions& pageOptions = job.page;
        for (const auto& source : sources) {
            decodeSource(source, job, pageOptions, ledger);
            console.advance();
        }
    } else {
        written = writeOutputWith(output, Delivery::WhenComplete, [&](OutputSink& sink) -> Outcome {
            writerFailure = job.page.format == ImageFormat::Pdf
                                ? writePdfDocument(sources, job, ledger, console, text, sink)
                                : writeTiffDocument(sources, job, ledger, console, text, sink);
            if (writerFailure) {
                return writerFailure;
            }
            if (!writable()) {
                return Failure{ledger.firstKind().value_or(ErrorKind::Internal), {}, "pages failed"};
            }
            return std::nullopt;
        }, job.within);
    }
    console.finish();
    const std::size_t total = job.inputs.size();
    if (written && writerFailure && written->kind != ErrorKind::CannotWrite) {
        console.report(outputName(output) + ": " + writerFailure->message() + "; nothing written");
        return writerFailure->kind;
    }
    if (!writable()) {
        console.report(outputName(output) + ": nothing written: " + std::to_string(ledger.count()) + " of " +
                       std::to_string(total) + " pages failed (" + ledger.names() + ")");
        return ledger.firstKind();
    }
    if (written) {
        console.report(written->message());
        return written->kind;
    }
    if (!job.text.empty()) {
        if (auto failed = writeRecognisedText(job.text, job.textWithin, text.joined())) {
            console.report(failed->message());
            return failed->kind;
        }
    }
    // A document's markup names the document: its pages come from many sources.
    if (auto failed = writePageMarkup(job.alto, job.hocr, job.page.pdf, sourceNameOf(output, {}), text.markups())) {
        console.report(failed->message());
        return failed->kind;
    }
    if (ledger.any()) {
        std::string line = outputName(output) + ": " + std::to_string(sources.size()) + " of " +
                           std::to_string(total) + " pages written";
        if (ledger.any(Kind::Damaged)) {
            line += "; damaged, with the rows recovered: " + ledger.names(Kind::Damaged);
        }
        if (ledger.any(Kind::LeftOut)) {
            line += "; left out: " + ledger.names(Kind::LeftOut);
        }
        console.report(line);
        return ledger.firstKind();
    }
    console.report(outputName(output) + ": " + std::to_string(total) + " pages written");
    return std::nullopt;
}

} // namespace qrbconv
