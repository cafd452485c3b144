#include "document_convert.hpp"

#include "g4_strip.hpp"
#include "input_file.hpp"
#include "output_file.hpp"
#include "page_convert.hpp"
#include "pdf_document.hpp"
#include "qrb_input.hpp"
#include "tiff_document.hpp"

#include "qrb/info.hpp"

#include <optional>

namespace qrbtool {

namespace {

// An input that is a page: its header read, its bytes read again when the page is written
// (kept only for standard input, which can be read once).
struct PageSource {
    std::size_t job = 0;  // the input's index on the command line
    qrb::FileInfo info;
    std::vector<std::uint8_t> kept;
};

// What became of each input, reported once each.
class PageLedger {
public:
    PageLedger(const ConvertOptions& options, Console& console)
        : options_(options), console_(console), outcomes_(options.jobs.size()), damaged_(options.jobs.size())
    {
    }

    void fail(std::size_t job, Failure failure)
    {
        if (!outcomes_[job]) {
            console_.report(failure.message);
            outcomes_[job] = std::move(failure);
        }
    }
    void damage(std::size_t job, Failure damage)
    {
        damaged_[job] = true;
        fail(job, std::move(damage));
    }
    bool failed(std::size_t job) const { return outcomes_[job].has_value(); }
    bool anyFailed() const { return firstFailure() != nullptr; }
    bool anyLost() const  // a failed input that is not a page with recovered rows
    {
        for (std::size_t i = 0; i < outcomes_.size(); ++i) {
            if (outcomes_[i] && !damaged_[i]) {
                return true;
            }
        }
        return false;
    }
    const Failure* firstFailure() const
    {
        for (const auto& outcome : outcomes_) {
            if (outcome) {
                return &*outcome;
            }
        }
        return nullptr;
    }
    // "a.qrb, b.qrb", the failed inputs: all, or those with (damaged) or without rows.
    std::string names(std::optional<bool> damaged = std::nullopt) const
    {
        std::string text;
        for (std::size_t i = 0; i < outcomes_.size(); ++i) {
            if (outcomes_[i] && (!damaged || damaged_[i] == *damaged)) {
                text += (text.empty() ? "" : ", ") + inputName(options_.jobs[i].input);
            }
        }
        return text;
    }
    std::size_t count() const
    {
        std::size_t n = 0;
        for (const auto& outcome : outcomes_) {
            n += outcome ? 1 : 0;
        }
        return n;
    }

private:
    const ConvertOptions& options_;
    Console& console_;
    std::vector<Outcome> outcomes_;
    std::vector<bool> damaged_;
};

PageOptions pageOptionsOf(const ConvertOptions& options)
{
    PageOptions page;
    page.format = options.format;
    page.keepPartial = options.keepPartial;
    page.codedOrder = options.codedOrder;
    page.dpi = options.dpi;
    page.title = options.title;
    return page;
}

// Every input's header, read before anything is written: the pages' sizes are needed
// first, and an input that is no page at all is found early.
std::vector<PageSource> readHeaders(const ConvertOptions& options, PageLedger& ledger)
{
    std::vector<PageSource> sources;
    for (std::size_t job = 0; job < options.jobs.size(); ++job) {
        const std::string& input = options.jobs[job].input;
        auto file = readInput(input);
        if (!file.ok()) {
            ledger.fail(job, file.failure());
            continue;
        }
        const qrb::Description described = qrb::describe(file.value());
        if (!described) {
            ledger.fail(job, {ExitStatus::NotRecognised, inputName(input) + ": " + notQrbText(file.value().size())});
            continue;
        }
        if (described->width == 0 || described->height == 0) {
            ledger.fail(job, {ExitStatus::Refused, inputName(input) + ": empty image (" +
                                                       std::to_string(described->width) + " x " +
                                                       std::to_string(described->height) + " pixels), not a page"});
            continue;
        }
        PageSource source{job, *described, {}};
        if (input == "-") {
            source.kept = std::move(file.value());
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

// The page decoded, or nothing with the failure noted. A page that has no image now
// although its header was read (the file went or changed) fails the document.
std::optional<DecodedPage> decodeSource(const PageSource& source, const ConvertOptions& options,
                                        const PageOptions& pageOptions, PageLedger& ledger, bool& lost)
{
    const std::string& input = options.jobs[source.job].input;
    auto read = source.kept.empty() ? readInput(input) : Result<std::vector<std::uint8_t>>(source.kept);
    if (!read.ok()) {
        ledger.fail(source.job, read.failure());
        lost = true;
        return std::nullopt;
    }
    auto page = decodePage(read.value(), inputName(input), pageOptions);
    if (!page.ok()) {
        ledger.fail(source.job, page.failure());
        lost = lost || page.failure().status != ExitStatus::Damaged;
        return std::nullopt;
    }
    const qrb::FileInfo& now = page.value().info;
    if (now.width != source.info.width || now.height != source.info.height || now.oneIsBlack != source.info.oneIsBlack) {
        ledger.fail(source.job, {ExitStatus::CannotRead, inputName(input) + ": changed while being read"});
        lost = true;
        return std::nullopt;
    }
    if (const Outcome& damage = page.value().damage) {
        ledger.damage(source.job, {damage->status, damage->message + "; the rows recovered make its page"});
    }
    return std::move(page.value());
}

Result<std::vector<std::uint8_t>> writePdfDocument(const std::vector<PageSource>& sources,
                                                   const ConvertOptions& options, PageLedger& ledger, bool& lost,
                                                   Console& console)
{
    const PageOptions pageOptions = pageOptionsOf(options);
    std::vector<PdfPage> shapes;
    for (const auto& source : sources) {
        shapes.push_back({source.info.width, source.info.height, source.info.oneIsBlack});
    }
    const PdfPageData data = [&](std::size_t index) -> std::vector<std::uint8_t> {
        auto page = decodeSource(sources[index], options, pageOptions, ledger, lost);
        console.advance();
        if (!page) {
            return {};
        }
        auto g4 = g4Strip(codedPageOf(*page, pageOptions));
        if (!g4.ok()) {
            ledger.fail(sources[index].job, g4.failure());
            lost = true;
            return {};
        }
        return std::move(g4.value());
    };
    const PdfSettings settings{options.dpi != 0 ? options.dpi : kDefaultDpi, options.title};
    return writePdf(shapes, settings, data);
}

Result<std::vector<std::uint8_t>> writeTiffDocument(const std::vector<PageSource>& sources,
                                                    const ConvertOptions& options, PageLedger& ledger, bool& lost,
                                                    Console& console)
{
    const PageOptions pageOptions = pageOptionsOf(options);
    TiffDocument document(static_cast<std::uint32_t>(sources.size()));
    bool whole = true;  // every page so far is in the document
    for (const auto& source : sources) {
        auto page = decodeSource(source, options, pageOptions, ledger, lost);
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
        return std::vector<std::uint8_t>{};
    }
    return document.finish();
}

} // namespace

ExitStatus convertDocument(const ConvertOptions& options, Console& console)
{
    const std::string& output = options.jobs.front().output;
    PageLedger ledger(options, console);
    const std::vector<PageSource> sources = readHeaders(options, ledger);
    bool lost = false;  // a page that passed its header has no image
    Result<std::vector<std::uint8_t>> bytes = std::vector<std::uint8_t>{};
    if (!sources.empty()) {
        bytes = options.format == ImageFormat::Pdf ? writePdfDocument(sources, options, ledger, lost, console)
                                                   : writeTiffDocument(sources, options, ledger, lost, console);
    }
    console.finish();
    const std::size_t total = options.jobs.size();
    if (!bytes.ok()) {
        console.report(outputName(output) + ": " + bytes.failure().message + "; nothing written");
        return bytes.failure().status;
    }
    const bool keep = options.keepPartial && !lost && !sources.empty();
    if (ledger.anyFailed() && !keep) {
        console.report(outputName(output) + ": nothing written: " + std::to_string(ledger.count()) + " of " +
                       std::to_string(total) + " pages failed (" + ledger.names() + ")");
        return ledger.firstFailure()->status;
    }
    if (auto failed = writeOutput(output, bytes.value())) {
        console.report(failed->message);
        return failed->status;
    }
    if (ledger.anyFailed()) {
        std::string line = outputName(output) + ": " + std::to_string(sources.size()) + " of " +
                           std::to_string(total) + " pages written";
        if (const std::string damaged = ledger.names(true); !damaged.empty()) {
            line += "; damaged, with the rows recovered: " + damaged;
        }
        if (const std::string left = ledger.names(false); !left.empty()) {
            line += "; left out: " + left;
        }
        console.report(line);
        return ledger.firstFailure()->status;
    }
    console.report(outputName(output) + ": " + std::to_string(total) + " pages written");
    return ExitStatus::Ok;
}

} // namespace qrbtool
