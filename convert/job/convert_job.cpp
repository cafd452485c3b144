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

FileRecord recordOf(std::string source, std::string output, std::string status)
{
    FileRecord record;
    record.source = std::move(source);
    record.output = std::move(output);
    record.status = std::move(status);
    return record;
}

// The failure of the folder an output or its side output would go to, when it could not
// be made.
const Failure* folderFailureOf(const std::vector<Failure>& unmade, const PlannedFile& file)
{
    for (const auto& failure : unmade) {
        std::vector<const std::string*> paths{&file.output};
        for (const SideOutputKind& side : sideOutputKinds()) {
            paths.push_back(&(file.*side.path));
        }
        for (const std::string* path : paths) {
            const auto below = fs::path(*path).lexically_relative(failure.subject);
            if (!path->empty() && !below.empty() && *below.begin() != "..") {
                return &failure;
            }
        }
    }
    return nullptr;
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

// What is refused before anything is written: an output over an input, side outputs that
// clash, OCR languages that are not installed.
Outcome refuseBeforeWriting(Plan& plan, const JobSettings& settings)
{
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
        return refused;
    }
    for (const SideOutputKind& side : sideOutputKinds()) {
        if (const std::string& folder = settings.page.pdf.*side.folder; !folder.empty()) {
            if (auto clash = planSideOutputs(plan, folder, side.extension, side.path)) {
                return clash;
            }
        }
    }
    if (!settings.page.pdf.ocrLanguage.empty()) {
        return checkOcrLanguages(settings.page.pdf.ocrLanguage);
    }
    return std::nullopt;
}

} // namespace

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
    if (auto refused = refuseBeforeWriting(plan, settings_)) {
        return *refused;
    }
    std::vector<std::string> outputs;
    for (const auto& file : plan.files) {
        outputs.push_back(file.output);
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
    for (const SideOutputKind& side : sideOutputKinds()) {
        const std::string& folder = settings_.page.pdf.*side.folder;
        if (folder.empty()) {
            continue;
        }
        std::vector<std::string> paths;
        for (const auto& file : plan.files) {
            paths.push_back(file.*side.path);
        }
        if (auto failed = prepareOutputFolders(folder, paths, &unmade)) {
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
        DocumentJob document{{}, {}, plan.files.front().output, settings_.page, settings_.threads,
                             plan.files.front().text, settings_.page.pdf.textFolder};
        document.alto = plan.files.front().alto;
        document.hocr = plan.files.front().hocr;
        for (const auto& file : plan.files) {
            document.inputs.push_back(file.input);
            document.names.push_back(file.relative);
        }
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
            FileRecord record = recordOf(plan.files[i].relative, recordedPath(plan.files[i].output), failureWord(below->kind));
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
        started.push_back(recordOf(plan.files[i].relative, recordedPath(plan.files[i].output), "started"));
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
            all.push_back(recordOf(path, "", "not-qrb"));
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
