#pragma once
// One conversion job, whatever front starts it: its settings filled option by option (from
// a command line's rows or a program's keywords, by the same names), every rule between the
// options checked once (validate), and the run: the plan, what an earlier run left that
// still stands, the files converted by an executor, the record of what was done, the bag.
// qrbtool's convert and the Python archive are fronts over it, so that they give the same
// outputs, the same record and the same bag for the same archive.

#include "qrbconv/document.hpp"
#include "qrbconv/error.hpp"
#include "qrbconv/memory_budget.hpp"
#include "qrbconv/page.hpp"
#include "qrbconv/plan.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qrbconv {

// The default number of threads: the machine's cores.
unsigned defaultThreads();

struct JobSettings {
    ConvertRequest request;
    PageOptions page;  // its format set from the plan
    unsigned threads = defaultThreads();
    bool skipExisting = false;   // outputs an earlier run recorded and that still stand are kept
    std::uint64_t memoryBudget = 0;  // 0: defaultMemoryBudget()
    bool strict = false;         // a suspect page fails the run
    bool verbose = false;        // the files skipped as not QRB named
    bool bag = false;            // the output folder made a BagIt bag (bag.hpp)
    bool removeStrays = false;   // with bag: files under data/ no record vouches for removed
    bool perFolder = false;      // a document (PDF or TIFF) of each folder's files
    std::string software;        // the front and its version: the bag's Bag-Software-Agent
    bool pdfaGiven = false;      // --pdfa and --ocr-layout given, not defaults
    bool layoutGiven = false;
    // Set by validate(): the folder the record (and with bag, the tag files) goes to,
    // empty with -o (no record).
    bool validated = false;
    std::string recordFolder;
};

// The name of the record of a run, inside the output folder (the bag's folder with --bag).
inline constexpr const char* kJobRecordName = "manifest.jsonl";
// The file a run holds while it writes into an output folder.
inline constexpr const char* kJobLockName = ".qrb-archive.lock";

// One option by its long name ("dpi", "embed-sources"); a flag takes an empty value. An
// Invalid failure for a value out of range or a name the job does not take.
Outcome setJobOption(JobSettings& settings, std::string_view name, const std::string& value);

// Every rule between the options: an Invalid failure naming what contradicts what.
Outcome validateJob(JobSettings& settings);

// What one file of the job came to: the record's line for it.
struct FileRecord {
    std::string source;   // relative to the source root given (the path below its folder)
    std::string output;   // relative to the record's folder
    std::string status;   // "done", "started", or the failure's word (failureWord)
    std::optional<std::uint32_t> rowsRecovered;
    std::optional<std::uint32_t> rows;
    std::uint64_t bytes = 0;
    double seconds = 0;
    std::string message;
    std::string options;  // the options that shape the output, as a JSON object's text
    std::optional<std::uint64_t> sourceSize;
    std::optional<std::int64_t> sourceMtimeNs;
    std::string sourceSha256;
    std::string sha256;  // of the output written
    std::optional<std::uint64_t> unread;
    bool suspect = false;
    std::vector<std::string> warnings;  // lines for the file's report (OCR that could not run)
    // A document's pages: each one's path below its source folder and its SHA-256.
    std::vector<std::pair<std::string, std::string>> pages;
    bool kept = false;  // left from an earlier run; not recorded
};

// The record's word for a kind of failure: "damaged", "not-qrb", "cannot-read", ...; and
// the kind of a record's status (nothing for "done").
const char* failureWord(ErrorKind kind);
std::optional<ErrorKind> kindOfStatus(std::string_view status);

// The options that shape a job's outputs, as the record keeps them (a JSON object's
// text): a later run with others converts again.
std::string shapingOptions(const JobSettings& settings);

// A record as its line of the record file (JSON, no newline), and back; nothing for a line
// that is not one (a killed run's last line).
std::string recordLine(const FileRecord& record);
std::optional<FileRecord> recordOfLine(std::string_view line);

// One file for an executor to convert.
struct FileTask {
    std::size_t index = 0;  // in the plan
    PlannedFile file;
    std::optional<FileRecord> earlier;  // what an earlier run recorded for this output
};

class ConvertJob;

// What an executor calls as each task finishes; false: stop, start no more tasks (what
// was done cannot be recorded).
using TaskFinished = std::function<bool(std::size_t index, FileRecord record)>;

// Converts the tasks, on threads, processes or machines, calling `finished` for each once
// (from any thread, one call at a time or not). It returns when all are finished or when
// it stops (an interrupted run): the tasks not finished are then counted unfinished.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void run(const ConvertJob& job, std::span<const FileTask> tasks, const TaskFinished& finished) = 0;
};

// The tasks on this many threads, a memory budget shared by them.
class ThreadExecutor final : public Executor {
public:
    explicit ThreadExecutor(unsigned threads) : threads_(threads) {}
    void run(const ConvertJob& job, std::span<const FileTask> tasks, const TaskFinished& finished) override;

private:
    unsigned threads_;
};

struct JobReport {
    std::vector<FileRecord> records;  // every planned file, in the plan's order
    std::size_t converted = 0;
    std::size_t kept = 0;
    std::size_t failed = 0;
    std::size_t suspect = 0;
    std::size_t unfinished = 0;
    std::vector<std::string> notQrb;
    std::vector<std::string> unreadableFolders;  // their messages
    // The run's own trouble: the record or the bag that could not be written.
    Outcome trouble;
    // Nothing when every file was converted (or kept) and everything recorded; else the
    // kind of the first failure in the plan's order (or of the run's own trouble).
    std::optional<ErrorKind> worst;
    bool suspectFails = false;  // strict and some page suspect
};

class ConvertJob {
public:
    explicit ConvertJob(JobSettings settings) : settings_(std::move(settings)) {}

    Outcome set(std::string_view name, const std::string& value) { return setJobOption(settings_, name, value); }
    Outcome validate() { return validateJob(settings_); }
    // The plan (validated first), made once: the inputs found and their outputs, or the
    // refusal of a request that cannot be carried out (plan.hpp).
    Outcome plan();
    const JobSettings& settings() const { return settings_; }

    // The whole job; failures of files are reported through `progress` in the plan's order
    // whatever order the executor finishes them in, and the summary last. A Failure for a
    // run that cannot start (nothing written).
    Result<JobReport> run(Progress& progress, Executor& executor);

    // One file, as an executor runs it (here or on another machine's copy of the job).
    FileRecord convertTask(const FileTask& task, MemoryBudget* budget) const;

    // The outputs' paths as the record names them: relative to its folder.
    std::string recordedPath(const std::string& output) const;

private:
    void convertFileInto(const PlannedFile& file, FileRecord& record, MemoryBudget* budget) const;
    void convertDocumentInto(const PlannedFile& file, FileRecord& record) const;
    bool stillStands(const FileRecord& earlier, const PlannedFile& file, const FileRecord& now) const;

    JobSettings settings_;
    std::optional<Plan> plan_;
};

} // namespace qrbconv
