#include "qrbconv/convert_job.hpp"

#include "job/folder_lock.hpp"
#include "job/record_file.hpp"
#include "qrbconv/bag.hpp"
#include "qrbconv/file_convert.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/output_folders.hpp"
#include "qrbconv/page_proof.hpp"
#include "qrbconv/same_file.hpp"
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
    if (path == "-" || ::stat(path.c_str(), &status) != 0) {
        record.sourceSize.reset();
        record.sourceMtimeNs.reset();
        return;
    }
    record.sourceSize = static_cast<std::uint64_t>(status.st_size);
    record.sourceMtimeNs = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// The failure of the folder an output or its side output would go to, when it could not
// be made.
const Failure* folderFailureOf(const std::vector<Failure>& unmade, const PlannedFile& file)
{
    for (const auto& failure : unmade) {
        for (const std::string* path : {&file.output, &file.text}) {
            const auto below = fs::path(*path).lexically_relative(failure.subject);
            if (!path->empty() && !below.empty() && *below.begin() != "..") {
                return &failure;
            }
        }
    }
    return nullptr;
}

bool isRegularFile(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string filesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// "2 in the folders skipped as not QRB", naming them when `verbose`.
std::string skippedText(const std::vector<std::string>& skipped, bool verbose)
{
    std::string text = std::to_string(skipped.size()) + " in the folders skipped as not QRB";
    if (verbose) {
        text += ":";
        for (const auto& file : skipped) {
            text += "\n  " + file;
        }
    }
    return text;
}

std::string summaryOf(const JobReport& report, std::size_t count, const Plan& plan, bool verbose)
{
    std::string text = report.failed > 0 ? std::to_string(report.failed) + " of " + filesText(count) + " failed"
                                         : filesText(report.converted) + " converted";
    if (report.kept > 0) {
        text += ", " + std::to_string(report.kept) + " skipped as already converted";
    }
    if (report.suspect > 0) {
        text += ", " + std::to_string(report.suspect) + " suspect";
    }
    if (report.unfinished > 0) {
        text += ", " + std::to_string(report.unfinished) + " not converted";
    }
    if (const std::size_t folders = plan.unreadableFolders.size(); folders > 0) {
        text += ", " + std::to_string(folders) + (folders == 1 ? " folder" : " folders") + " could not be read";
    }
    if (!plan.notQrbSkipped.empty()) {
        text += ", " + skippedText(plan.notQrbSkipped, verbose);
    }
    return text;
}

// The lines a finished file adds to the run's report.
std::vector<std::string> linesOf(const FileRecord& record, const PlannedFile& file)
{
    std::vector<std::string> lines;
    if (record.kept) {
        return lines;  // said when it was made
    }
    if (record.status != "done" && !record.message.empty()) {
        lines.push_back(record.message);
    }
    lines.insert(lines.end(), record.warnings.begin(), record.warnings.end());
    if (record.suspect && record.unread) {
        lines.push_back(inputName(file.input) + ": suspect: decoded whole, but " + std::to_string(*record.unread) +
                        " bytes of coded data were left unread after its last row (damage that still decodes); " +
                        "written to " + file.output);
    }
    return lines;
}

// The bag over the records: the outputs they vouch for, their sources, the failures.
Outcome finishBag(const JobSettings& settings, const std::vector<FileRecord>& records, const JobReport& report)
{
    BagContents contents;
    for (const auto& record : records) {
        if (!record.sha256.empty()) {
            contents.outputs.push_back({record.output, record.sha256, record.bytes});
            if (record.pages.empty()) {
                contents.sources.push_back({record.source, record.sourceSha256, record.output});
            }
            for (const auto& [page, sha256] : record.pages) {
                contents.sources.push_back({page, sha256, record.output});
            }
        }
        if (record.status != "done") {
            contents.failures.push_back({record.source, record.status, record.message});
        }
    }
    BagSummary summary{settings.software, "", report.converted + report.kept, report.failed, {}};
    for (const auto& operand : settings.request.inputs) {
        std::error_code error;
        if (operand == "-") {
            continue;
        }
        const fs::path absolute = fs::absolute(operand, error).lexically_normal();
        const fs::path folder = fs::is_directory(absolute, error) ? absolute : absolute.parent_path();
        std::string text = folder.generic_string();
        if (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        if (std::find(summary.sourceFolders.begin(), summary.sourceFolders.end(), text) == summary.sourceFolders.end()) {
            summary.sourceFolders.push_back(text);
        }
    }
    return writeBagTags(settings.recordFolder, contents, summary, settings.removeStrays);
}

} // namespace

std::string ConvertJob::recordedPath(const std::string& output) const
{
    if (settings_.recordFolder.empty()) {
        return output;
    }
    return fs::path(output).lexically_relative(settings_.recordFolder).generic_string();
}

bool ConvertJob::stillStands(const FileRecord& earlier, const PlannedFile& file, const FileRecord& now) const
{
    if (earlier.status != "done" || earlier.sha256.empty() || earlier.sourceSha256.empty() ||
        earlier.options != now.options || earlier.source != now.source || earlier.sourceSize != now.sourceSize ||
        earlier.sourceMtimeNs != now.sourceMtimeNs) {
        return false;
    }
    if (!isRegularFile(file.output) || (!file.text.empty() && !isRegularFile(file.text))) {
        return false;
    }
    if (!file.pages.empty()) {
        // A document: its pages those recorded, its bytes those recorded.
        auto output = readInput(file.output);
        return now.sourceSha256 == earlier.sourceSha256 && output.ok() && sha256Hex(output.value()) == earlier.sha256;
    }
    auto source = readInput(file.input);
    auto output = readInput(file.output);
    if (!source.ok() || !output.ok() || sha256Hex(source.value()) != earlier.sourceSha256 ||
        sha256Hex(output.value()) != earlier.sha256) {
        return false;
    }
    // Whole, by its format's reader: the page it holds is the source's.
    PageOptions options = settings_.page;
    options.keepPartial = true;
    auto page = decodePage(source.value(), inputName(file.input), options);
    if (!page.ok() || page.value().damage) {
        return false;
    }
    return !proveImage(options.format, output.value(), codedPageOf(page.value(), options), outputName(file.output));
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
        whole = whole && bytes.ok();
        record.pages.emplace_back(page.relative, digest);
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
        const std::lock_guard<std::mutex> held(mutex_);
        lines.push_back(line);
    }
    void advance() override {}
    void finish() override {}
    std::vector<std::string> lines;

private:
    std::mutex mutex_;
};

void ConvertJob::convertDocumentInto(const PlannedFile& file, FileRecord& record) const
{
    DocumentJob document{{}, {}, file.output, settings_.page, settings_.threads, file.text, settings_.page.pdf.textFolder};
    for (const auto& page : file.pages) {
        document.inputs.push_back(page.input);
        document.names.push_back(page.relative);
    }
    KeptLines lines;
    const auto failed = convertDocument(document, lines);
    record.status = failed ? failureWord(*failed) : "done";
    if (failed && !lines.lines.empty()) {
        record.message = lines.lines.back();  // the document's own line
        lines.lines.pop_back();
    }
    record.warnings = std::move(lines.lines);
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
    if (document) {
        documentIdentity(file, record);
    } else {
        statIdentity(file.input, record);
    }
    if (task.earlier && settings_.skipExisting && stillStands(*task.earlier, file, record)) {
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
    record.seconds = static_cast<double>(static_cast<std::int64_t>(record.seconds * 1e6)) / 1e6;
    return record;
}

Outcome ConvertJob::plan()
{
    if (plan_) {
        return std::nullopt;
    }
    if (auto refused = validate()) {
        return refused;
    }
    auto planned = makePlan(settings_.request);
    if (!planned.ok()) {
        return planned.failure();
    }
    plan_ = std::move(planned.value());
    settings_.page.format = plan_->format;
    if (settings_.perFolder) {
        if (auto clash = planDocumentsPerFolder(*plan_)) {
            plan_.reset();
            return clash;
        }
    }
    return std::nullopt;
}

Result<JobReport> ConvertJob::run(Progress& progress, Executor& executor)
{
    if (auto refused = plan()) {
        return *refused;
    }
    Plan& plan = *plan_;
    if (settings_.bag) {
        // No link below the bag is followed, data/ itself included.
        for (auto& file : plan.files) {
            file.within = settings_.recordFolder;
        }
    }
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    for (const auto& file : plan.files) {
        if (file.pages.empty()) {
            inputs.push_back(file.input);
        }
        for (const auto& page : file.pages) {
            inputs.push_back(page.input);
        }
        outputs.push_back(file.output);
    }
    if (auto refused = refuseOutputsOverInputs(inputs, outputs)) {
        return *refused;
    }
    const std::string& textFolder = settings_.page.pdf.textFolder;
    if (!textFolder.empty()) {
        if (auto clash = planSideOutputs(plan, textFolder, ".txt")) {
            return *clash;
        }
    }
    if (!settings_.page.pdf.ocrLanguage.empty()) {
        if (auto refused = checkOcrLanguages(settings_.page.pdf.ocrLanguage)) {
            return *refused;
        }
    }
    std::optional<FolderLock> lock;
    if (!settings_.recordFolder.empty()) {
        // The folder made (nothing swept in it yet: another run may hold it).
        if (auto failed = prepareOutputFolders(settings_.recordFolder, {})) {
            return *failed;
        }
        auto held = FolderLock::hold(settings_.recordFolder, kJobLockName);
        if (!held.ok()) {
            return held.failure();
        }
        lock.emplace(std::move(held.value()));
    }
    // A folder that cannot be made fails the files below it only.
    std::vector<Failure> unmade;
    if (auto failed = prepareOutputFolders(plan.outdir, outputs, &unmade)) {
        return *failed;
    }
    if (!textFolder.empty()) {
        std::vector<std::string> texts;
        for (const auto& file : plan.files) {
            texts.push_back(file.text);
        }
        if (auto failed = prepareOutputFolders(textFolder, texts, &unmade)) {
            return *failed;
        }
    }
    JobReport report;
    report.notQrb = plan.notQrbSkipped;
    for (const auto& unreadable : plan.unreadableFolders) {
        report.unreadableFolders.push_back(unreadable.message());
    }
    progress.begin(plan.files.size(), plan.files.size() > 1 || plan.fromFolders);
    if (plan.document) {
        std::vector<std::string> names;
        for (const auto& file : plan.files) {
            names.push_back(file.relative);
        }
        DocumentJob document{inputs, std::move(names), plan.files.front().output, settings_.page, settings_.threads,
                             plan.files.front().text, textFolder};
        report.worst = convertDocument(document, progress);
        if (!plan.notQrbSkipped.empty()) {
            progress.report(skippedText(plan.notQrbSkipped, settings_.verbose));
        }
        return report;
    }

    const std::size_t count = plan.files.size();
    for (const auto& unreadable : plan.unreadableFolders) {
        progress.report(unreadable.message());
    }
    const bool recorded = !settings_.recordFolder.empty();
    const auto earlier = recorded ? readRecordFile(settings_.recordFolder) : std::map<std::string, FileRecord>();
    std::vector<FileTask> tasks;
    std::vector<FileRecord> started;
    std::vector<std::optional<FileRecord>> finished(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (const Failure* below = folderFailureOf(unmade, plan.files[i])) {
            FileRecord record{plan.files[i].relative, recordedPath(plan.files[i].output), failureWord(below->kind)};
            record.message = inputName(plan.files[i].input) + ": not converted: " + below->message();
            record.options = shapingOptions(settings_);
            finished[i] = std::move(record);
            continue;
        }
        FileTask task{i, plan.files[i], std::nullopt};
        if (const auto at = earlier.find(recordedPath(plan.files[i].output)); at != earlier.end()) {
            task.earlier = at->second;
        }
        // Each output's "started" line goes down before the output is rewritten, so that
        // its earlier "done" line never vouches for what a killed run left.
        started.push_back({plan.files[i].relative, recordedPath(plan.files[i].output), "started"});
        started.back().options = shapingOptions(settings_);
        tasks.push_back(std::move(task));
    }
    RecordAppender record(settings_.recordFolder);
    const bool going = !recorded || record.append(started, true);

    // Finished files reported in the plan's order, whatever order they finish in.
    std::size_t reported = 0;
    std::mutex mutex;
    const TaskFinished onFinished = [&](std::size_t index, FileRecord done) {
        const std::lock_guard<std::mutex> held(mutex);
        if (index >= count || finished[index]) {
            return true;
        }
        if (recorded && !record.append({done})) {
            return false;  // the run stops: what it did could not be recorded
        }
        finished[index] = std::move(done);
        progress.advance();
        for (; reported < count && finished[reported]; ++reported) {
            for (const auto& line : linesOf(*finished[reported], plan.files[reported])) {
                progress.report(line);
            }
        }
        return true;
    };
    if (going) {
        executor.run(*this, tasks, onFinished);
    }
    progress.finish();
    std::vector<FileRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        if (!finished[i]) {
            ++report.unfinished;
            continue;
        }
        FileRecord& done = *finished[i];
        if (i >= reported) {
            for (const auto& line : linesOf(done, plan.files[i])) {
                progress.report(line);
            }
        }
        if (done.kept) {
            ++report.kept;
        } else if (done.status == "done") {
            ++report.converted;
        }
        if (const auto kind = kindOfStatus(done.status)) {
            if (report.failed++ == 0 && !report.worst) {
                report.worst = kind;
            }
        }
        report.suspect += done.suspect ? 1 : 0;
        records.push_back(done);
    }
    if (!report.worst && !plan.unreadableFolders.empty()) {
        report.worst = plan.unreadableFolders.front().kind;
    }
    if (count > 1 || plan.fromFolders || report.kept > 0 || report.suspect > 0 || report.unfinished > 0) {
        progress.report(summaryOf(report, count, plan, settings_.verbose));
    }
    if (recorded) {
        std::vector<FileRecord> all = records;
        for (const auto& path : plan.notQrbSkipped) {
            all.push_back({path, "", "not-qrb"});
            all.back().message = path + ": skipped: not a QRB file";
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const FileRecord& a, const FileRecord& b) { return a.source < b.source; });
        record.rewrite(all);
        report.trouble = record.error();
    }
    if (settings_.bag && report.unfinished == 0 && !report.trouble) {
        report.trouble = finishBag(settings_, records, report);
    }
    if (report.trouble) {
        progress.report(report.trouble->message() + (report.unfinished > 0 ? "; the run stopped" : ""));
        report.worst = report.worst.value_or(report.trouble->kind);
    }
    report.suspectFails = settings_.strict && report.suspect > 0;
    report.records = std::move(records);
    return report;
}

} // namespace qrbconv
