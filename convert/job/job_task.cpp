// One file or document of a job as an executor runs it: its identity, whether what an
// earlier run made still stands, its conversion, and its record.

#include "qrbconv/convert_job.hpp"

#include "qrbconv/file_convert.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/page_proof.hpp"
#include "qrbconv/sha256.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

namespace qrbconv {

namespace {

namespace fs = std::filesystem;

// The source's size and modification time, as a record holds them; nothing when it
// cannot be told (the conversion then says why).
void statIdentity(const std::string& path, FileRecord& record)
{
    struct stat status {};
    // Standard input has no path to ask about. stat follows a symbolic link, so the identity is
    // that of the file it leads to.
    if (path == "-" || ::stat(path.c_str(), &status) != 0) {
        record.sourceSize.reset();
        record.sourceMtimeNs.reset();
        return;
    }
    record.sourceSize = static_cast<std::uint64_t>(status.st_size);
    // The seconds are widened to 64 bits before they are multiplied: 2 s and 5 ns become
    // 2000000005.
    record.sourceMtimeNs = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// lstat does not follow links, so a symbolic link is not a regular file here even when it leads to
// one.
bool isRegularFile(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A document's identity from its pages: their sizes added, the latest time, and the
// SHA-256 of each page's path and SHA-256 (empty when one cannot be read).
void documentIdentity(const PlannedFile& file, FileRecord& record)
{
    std::uint64_t size = 0;
    std::int64_t latest = 0;
    std::string listing;
    bool whole = true;
    record.pages.clear();
    for (const auto& page : file.pages) {
        FileRecord one;
        statIdentity(page.input, one);
        size += one.sourceSize.value_or(0);
        latest = std::max(latest, one.sourceMtimeNs.value_or(0));
        auto bytes = readQrbInput(page.input, page.found);
        const std::string digest = bytes.ok() ? sha256Hex(bytes.value()) : std::string();
        // A page that cannot be read does not end the loop: it is listed with an empty digest, and
        // the document's own digest ends up empty, which stillStands never accepts.
        whole = whole && bytes.ok();
        record.pages.emplace_back(page.relative, digest);
        // Path and digest go in together and in page order, so renaming or reordering pages
        // changes the identity even if their bytes stay the same.
        listing += page.relative + "\t" + digest + "\n";
    }
    record.sourceSize = size;
    record.sourceMtimeNs = latest;
    record.sourceSha256 = whole ? sha256Hex({reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size()})
                                : std::string();
}

// A document's report, kept for its record.
class KeptLines final : public Progress {
public:
    void report(const std::string& line) override
    {
        // Allows reports from several threads at once. convertDocumentInto reads the lines without
        // the lock, which it may do only because convertDocument has returned by then.
        const std::lock_guard<std::mutex> held(mutex_);
        lines.push_back(line);
    }
    void advance() override {}
    void finish() override {}
    std::vector<std::string> lines;

private:
    std::mutex mutex_;
};

} // namespace

std::string ConvertJob::recordedPath(const std::string& output) const
{
    if (settings_.recordFolder.empty()) {
        return output;
    }
    // Works on the text of the paths and does not ask the disk: with the record folder out,
    // out/a/b.png is recorded as a/b.png, with forward slashes.
    return fs::path(output).lexically_relative(settings_.recordFolder).generic_string();
}

// Goes from cheap to costly: the recorded fields, then the presence of the outputs, and only then
// reading, hashing and decoding. Any doubt gives false, which costs no more than a new conversion.
bool ConvertJob::stillStands(const FileRecord& earlier, const PlannedFile& file, const FileRecord& now) const
{
    // An empty digest marks a record that must not be reused, such as one whose source changed
    // during its conversion.
    if (earlier.status != "done" || earlier.sha256.empty() || earlier.sourceSha256.empty() ||
        earlier.options != now.options || earlier.source != now.source || earlier.sourceSize != now.sourceSize ||
        earlier.sourceMtimeNs != now.sourceMtimeNs) {
        return false;
    }
    if (!isRegularFile(file.output)) {
        return false;
    }
    for (const SideOutputKind& side : sideOutputKinds()) {
        // An empty path means that this side output is not part of the plan. For the others only
        // their presence is tested, not their content.
        if (const std::string& path = file.*side.path; !path.empty() && !isRegularFile(path)) {
            return false;
        }
    }
    if (!file.pages.empty()) {
        // A document: its pages those recorded, its bytes those recorded.
        auto output = readInput(file.output);
        // convertTask has just had documentIdentity hash the pages into now, so they need not be
        // read again here.
        return now.sourceSha256 == earlier.sourceSha256 && output.ok() && sha256Hex(output.value()) == earlier.sha256;
    }
    auto source = readQrbInput(file.input, file.found);
    auto output = readInput(file.output);
    if (!source.ok() || !output.ok() || sha256Hex(source.value()) != earlier.sourceSha256 ||
        sha256Hex(output.value()) != earlier.sha256) {
        return false;
    }
    // Whole, by its format's reader: the page it holds is the source's.
    PageOptions options = settings_.page;
    options.keepPartial = true;
    auto page = decodePage(source.value(), inputName(file.input), options);
    // A damaged source does not stand, whether decoding fails or yields a page marked with damage.
    if (!page.ok() || page.value().damage) {
        return false;
    }
    // An empty result means that the proof found nothing wrong, hence the negation.
    return !proveImage(options.format, output.value(), codedPageOf(page.value(), options), outputName(file.output));
}

// Needs record.sourceSha256 as documentIdentity set it before the conversion, since it is compared
// with a second reading at the end.
void ConvertJob::convertDocumentInto(const PlannedFile& file, FileRecord& record) const
{
    DocumentJob document{{},         {},        file.output, settings_.page, settings_.threads,
                         file.text, settings_.page.pdf.textFolder, file.within};
    document.alto = file.alto;
    document.hocr = file.hocr;
    for (const auto& page : file.pages) {
        // inputs and names run in parallel: the same index has to mean the same page.
        document.inputs.push_back(page.input);
        document.names.push_back(page.relative);
    }
    KeptLines lines;
    const auto failed = convertDocument(document, lines);
    record.status = failed ? failureWord(*failed) : "done";
    // The result gives only the kind of failure; its words are the last line reported. Lines a, b,
    // c of a failed document become message c and warnings a and b, while on success all three are
    // warnings.
    if (failed && !lines.lines.empty()) {
        record.message = lines.lines.back();  // the document's own line
        lines.lines.pop_back();
    }
    record.warnings = std::move(lines.lines);
    // Does not depend on success, so a file found at the output's path after a failure is recorded
    // too. If there is none, the digest stays unset.
    if (auto output = readInput(file.output); output.ok() && isRegularFile(file.output)) {
        record.sha256 = sha256Hex(output.value());
        record.bytes = output.value().size();
    }
    FileRecord after;
    documentIdentity(file, after);
    if (after.sourceSha256 != record.sourceSha256) {
        record.sourceSha256.clear();  // changed while read: never kept
    }
}

void ConvertJob::convertFileInto(const PlannedFile& file, FileRecord& record, MemoryBudget* budget) const
{
    FileSettings fileSettings{settings_.page, false, budget, true};
    FileConversion done = convertFile(file, fileSettings);
    record.status = done.failure ? failureWord(done.failure->kind) : "done";
    record.message = done.failure ? done.failure->message() : std::string();
    record.rowsRecovered = done.rowsDecoded;
    record.rows = done.rowsExpected;
    record.bytes = done.bytes;
    record.unread = done.codedBytesUnread;
    record.suspect = done.suspect;
    record.sha256 = done.outputSha256;
    record.sourceSha256 = done.sourceSha256;
    record.warnings = std::move(done.warnings);
    FileRecord after;
    // Unlike a document, the source is not read again: its digest comes from convertFile, and size
    // and time are compared with those convertTask took before the conversion.
    statIdentity(file.input, after);
    if (after.sourceSize != record.sourceSize || after.sourceMtimeNs != record.sourceMtimeNs) {
        record.sourceSha256.clear();  // changed while read: never kept, a later run converts it again
    }
}

FileRecord ConvertJob::convertTask(const FileTask& task, MemoryBudget* budget) const
{
    const auto started = std::chrono::steady_clock::now();
    const PlannedFile& file = task.file;
    const bool document = !file.pages.empty();
    FileRecord record;
    record.source = file.relative;
    record.output = recordedPath(file.output);
    record.options = shapingOptions(settings_);
    // Comes before the conversion, because stillStands and the later check for a changed source
    // both need the state from before it.
    if (document) {
        documentIdentity(file, record);
    } else {
        statIdentity(file.input, record);
    }
    if (task.earlier && settings_.skipExisting && stillStands(*task.earlier, file, record)) {
        // The earlier record is returned with its own figures, its seconds included, and only
        // marked as kept.
        FileRecord kept = *task.earlier;
        kept.kept = true;
        return kept;
    }
    if (document) {
        convertDocumentInto(file, record);
    } else {
        convertFileInto(file, record, budget);
    }
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Cuts the time to whole microseconds: 1.23456789 becomes 1.234567.
    record.seconds = static_cast<double>(static_cast<std::int64_t>(record.seconds * 1e6)) / 1e6;
    return record;
}

} // namespace qrbconv
