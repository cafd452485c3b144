#include "qrbconv/document.hpp"

#include "formats/g4_strip.hpp"
#include "qrbconv/page_proof.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/output_file.hpp"
#include "qrbconv/page.hpp"
#include "formats/pdf_document.hpp"
#include "qrbconv/pixel_limit.hpp"
#include "qrbconv/qrb_input.hpp"
#include "formats/tiff_document.hpp"

#include "qrb/info.hpp"

#include <algorithm>
#include <optional>

namespace qrbconv {

namespace {

// An input that is a page: its header read, its bytes read again when the page is written
// (kept only for standard input, which can be read once).
struct PageSource {
    std::size_t job = 0;  // the input's index on the command line
    qrb::FileInfo info;
    std::vector<std::uint8_t> kept;
};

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
        if (!entries_[job]) {
            console_.report(failure.message);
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
        auto file = readInput(input);
        Outcome failed;
        std::optional<qrb::Description> described;
        if (!file.ok()) {
            failed = file.failure();
        } else if (described = qrb::describe(file.value()); !*described) {
            failed = notQrbFailure(inputName(input), file.value());
        } else if ((*described)->width == 0 || (*described)->height == 0) {
            failed = Failure{ErrorKind::Refused, inputName(input) + ": empty image (" +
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
        PageSource source{job, **described, {}};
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
    auto page = decodePage(read.value(), inputName(input), pageOptions);
    if (!page.ok()) {
        ledger.note(source.job, Kind::Missing, page.failure());
        return std::nullopt;
    }
    const qrb::FileInfo& now = page.value().info;
    const qrb::FileInfo& then = source.info;
    if (now.width != then.width || now.height != then.height || now.oneIsBlack != then.oneIsBlack) {
        ledger.note(source.job, Kind::Missing,
                    {ErrorKind::CannotRead, inputName(input) + ": changed while being read"});
        return std::nullopt;
    }
    if (const Outcome& damage = page.value().damage) {
        ledger.note(source.job, Kind::Damaged,
                    {damage->kind, damage->message + "; the rows recovered make its page"});
    }
    return std::move(page.value());
}

Outcome writePdfDocument(const std::vector<PageSource>& sources, const DocumentJob& job, PageLedger& ledger,
                         Progress& console, OutputSink& sink)
{
    const PageOptions& pageOptions = job.page;
    std::vector<PdfPage> shapes;
    for (const auto& source : sources) {
        shapes.push_back({source.info.width, source.info.height, source.info.oneIsBlack});
    }
    const PdfPageData data = [&](std::size_t index) -> std::vector<std::uint8_t> {
        auto page = decodeSource(sources[index], job, pageOptions, ledger);
        console.advance();
        if (!page) {
            return {};
        }
        auto g4 = g4Strip(codedPageOf(*page, pageOptions));
        if (!g4.ok()) {
            ledger.note(sources[index].job, Kind::Missing, g4.failure());
            return {};
        }
        // The page proven as its image stream will hold it; a mismatch writes nothing.
        const std::string& input = job.inputs[sources[index].job];
        if (auto wrong = pageOptions.prove ? proveG4Strip(g4.value(), codedPageOf(*page, pageOptions), inputName(input))
                                           : Outcome{}) {
            ledger.note(sources[index].job, Kind::Missing, *wrong);
            return {};
        }
        return std::move(g4.value());
    };
    const PdfSettings settings{job.page.dpi != 0 ? job.page.dpi : kDefaultDpi, job.page.title};
    return writePdf(shapes, settings, data, sink);
}

Outcome writeTiffDocument(const std::vector<PageSource>& sources, const DocumentJob& job, PageLedger& ledger,
                          Progress& console, OutputSink& sink)
{
    const PageOptions& pageOptions = job.page;
    // PageNumber counts in 16 bits.
    if (sources.size() > 0xFFFF) {
        return Failure{ErrorKind::Refused, "a TIFF holds at most 65,535 pages; write a PDF"};
    }
    TiffDocument document(sink, static_cast<std::uint32_t>(sources.size()));
    bool whole = true;  // every page so far is in the document
    for (const auto& source : sources) {
        auto page = decodeSource(source, job, pageOptions, ledger);
        console.advance();
        // Once a page is missing nothing will be written, but the others are still checked.
        whole = whole && page.has_value();
        if (whole) {
            if (auto failed = document.add(codedPageOf(*page, pageOptions))) {
                return *failed;
            }
        }
    }
    if (!whole) {
        return std::nullopt;  // the ledger says why nothing is written
    }
    return document.finish();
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
                                ? writePdfDocument(sources, job, ledger, console, sink)
                                : writeTiffDocument(sources, job, ledger, console, sink);
            if (writerFailure) {
                return writerFailure;
            }
            if (!writable()) {
                return Failure{ledger.firstKind().value_or(ErrorKind::Internal), "pages failed"};
            }
            return std::nullopt;
        });
    }
    console.finish();
    const std::size_t total = job.inputs.size();
    if (written && writerFailure && written->kind != ErrorKind::CannotWrite) {
        console.report(outputName(output) + ": " + writerFailure->message + "; nothing written");
        return writerFailure->kind;
    }
    if (!writable()) {
        console.report(outputName(output) + ": nothing written: " + std::to_string(ledger.count()) + " of " +
                       std::to_string(total) + " pages failed (" + ledger.names() + ")");
        return ledger.firstKind();
    }
    if (written) {
        console.report(written->message);
        return written->kind;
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
