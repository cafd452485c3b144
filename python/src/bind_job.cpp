// The conversion job for qrb.archive: settings by the options' names, the run with the
// archive's progress and executor (a Dask cluster), and one task as a worker runs it. The
// archive is a front: what a job does, and the record and bag it leaves, are the library's.

#include "bindings.hpp"

#include "qrbconv/convert_job.hpp"

#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace qrb::python {

namespace {

using qrbconv::ConvertJob;
using qrbconv::FileRecord;
using qrbconv::FileTask;

// A keyword's value as the option's text: a flag set by True (False leaves it out),
// numbers in decimal, paths as their bytes.
std::optional<std::string> optionText(const py::handle& value)
{
    if (value.is_none()) {
        return std::nullopt;
    }
    if (py::isinstance<py::bool_>(value)) {
        return value.cast<bool>() ? std::optional(std::string()) : std::nullopt;
    }
    if (py::isinstance<py::int_>(value)) {
        return std::to_string(value.cast<long long>());
    }
    return value.cast<std::string>();  // str as UTF-8, bytes as they are
}

std::shared_ptr<ConvertJob> jobOf(const py::dict& options)
{
    qrbconv::JobSettings settings;
    for (const auto& [key, value] : options) {
        const std::string name = key.cast<std::string>();
        if (name == "inputs") {
            settings.request.inputs = value.cast<std::vector<std::string>>();
        } else if (name == "software") {
            settings.software = value.cast<std::string>();
        } else if (const auto text = optionText(value)) {
            if (auto refused = qrbconv::setJobOption(settings, name, *text)) {
                raiseFailure(*refused);
            }
        }
    }
    return std::make_shared<ConvertJob>(std::move(settings));
}

// (index, input, output, within, relative, text, earlier record line or None, the output
// as the record names it, found in a folder, a document's pages as (input, relative,
// found), alto, hocr), paths as bytes.
py::list pagesOf(const qrbconv::PlannedFile& file)
{
    py::list pages;
    for (const auto& page : file.pages) {
        pages.append(py::make_tuple(py::bytes(page.input), py::bytes(page.relative), page.found));
    }
    return pages;
}

py::tuple taskTuple(const ConvertJob& job, const FileTask& task)
{
    const auto bytes = [](const std::string& text) { return py::bytes(text); };
    return py::make_tuple(task.index, bytes(task.file.input), bytes(task.file.output), bytes(task.file.within),
                          bytes(task.file.relative), bytes(task.file.text),
                          task.earlier ? py::object(py::bytes(qrbconv::recordLine(*task.earlier))) : py::object(py::none()),
                          bytes(job.recordedPath(task.file.output)), task.file.found, pagesOf(task.file),
                          bytes(task.file.alto), bytes(task.file.hocr));
}

FileTask taskOf(const py::tuple& tuple)
{
    FileTask task;
    task.index = tuple[0].cast<std::size_t>();
    task.file = {tuple[1].cast<std::string>(), tuple[2].cast<std::string>(), tuple[3].cast<std::string>(),
                 tuple[4].cast<std::string>(), tuple[5].cast<std::string>(), tuple[8].cast<bool>()};
    task.file.alto = tuple[10].cast<std::string>();
    task.file.hocr = tuple[11].cast<std::string>();
    for (const auto& page : tuple[9].cast<py::list>()) {
        const auto item = page.cast<py::tuple>();
        qrbconv::PlannedFile planned;
        planned.input = item[0].cast<std::string>();
        planned.relative = item[1].cast<std::string>();
        planned.found = item[2].cast<bool>();
        task.file.pages.push_back(std::move(planned));
    }
    if (!tuple[6].is_none()) {
        task.earlier = qrbconv::recordOfLine(tuple[6].cast<std::string>());
    }
    return task;
}

// The archive's progress: an object with begin(total, many), report(line), advance() and
// finish(), called with the GIL held.
class PythonProgress final : public qrbconv::Progress {
public:
    explicit PythonProgress(py::object target) : target_(std::move(target)) {}
    void begin(std::size_t total, bool many) override
    {
        py::gil_scoped_acquire held;
        target_.attr("begin")(total, many);
    }
    void report(const std::string& line) override
    {
        py::gil_scoped_acquire held;
        target_.attr("report")(fsText(line));
    }
    void advance() override
    {
        py::gil_scoped_acquire held;
        target_.attr("advance")();
    }
    void finish() override
    {
        py::gil_scoped_acquire held;
        target_.attr("finish")();
    }

private:
    py::object target_;
};

// The archive's executor: called as executor(tasks, finished) with the tasks as tuples
// (taskTuple); it calls finished(index, record_line, kept) for each it finishes, stops when
// that returns False, and returns when it is done or stops.
class PythonExecutor final : public qrbconv::Executor {
public:
    explicit PythonExecutor(py::object run) : run_(std::move(run)) {}
    void run(const ConvertJob& job, std::span<const FileTask> tasks, const qrbconv::TaskFinished& finished) override
    {
        py::gil_scoped_acquire held;
        py::list list;
        for (const auto& task : tasks) {
            list.append(taskTuple(job, task));
        }
        const std::function<bool(std::size_t, std::string, bool)> done = [&](std::size_t index, std::string line,
                                                                              bool kept) {
            auto record = qrbconv::recordOfLine(line);
            if (!record) {
                return true;  // not a record: the task is left unfinished
            }
            record->kept = kept;
            py::gil_scoped_release released;
            return finished(index, std::move(*record));
        };
        run_(list, py::cpp_function(done));
    }

private:
    py::object run_;
};

py::dict reportFields(const qrbconv::JobReport& report)
{
    py::dict fields;
    py::list records;
    for (const auto& record : report.records) {
        records.append(py::make_tuple(py::bytes(qrbconv::recordLine(record)), record.kept));
    }
    fields["records"] = records;
    fields["converted"] = report.converted;
    fields["kept"] = report.kept;
    fields["failed"] = report.failed;
    fields["suspect"] = report.suspect;
    fields["unfinished"] = report.unfinished;
    py::list notQrb;
    for (const auto& path : report.notQrb) {
        notQrb.append(fsText(path));
    }
    fields["not_qrb"] = notQrb;
    py::list unreadable;
    for (const auto& message : report.unreadableFolders) {
        unreadable.append(fsText(message));
    }
    fields["unreadable"] = unreadable;
    fields["trouble"] = fsText(report.trouble ? report.trouble->message() : std::string());
    fields["worst"] = report.worst ? py::object(py::str(qrbconv::failureWord(*report.worst))) : py::object(py::none());
    fields["suspect_fails"] = report.suspectFails;
    return fields;
}

} // namespace

void bindJob(py::module_& module)
{
    module.attr("JOB_RECORD_NAME") = qrbconv::kJobRecordName;
    module.attr("JOB_LOCK_NAME") = qrbconv::kJobLockName;
    py::class_<ConvertJob, std::shared_ptr<ConvertJob>>(module, "ConvertJob",
        "qrbtool convert's job: its options by their long names (inputs: the sources as bytes; a flag\n"
        "True; software: the front's name), checked by validate(), run by run(progress, executor).")
        .def(py::init(&jobOf), py::arg("options"))
        .def(
            "validate",
            [](ConvertJob& job) {
                if (auto refused = job.validate()) {
                    raiseFailure(*refused);
                }
            },
            "ValueError naming the options that contradict each other.")
        .def(
            "run",
            [](ConvertJob& job, const py::object& progress, const py::object& executor) {
                PythonProgress shown(progress);
                std::optional<qrbconv::Result<qrbconv::JobReport>> report;
                if (executor.is_none()) {
                    qrbconv::ThreadExecutor threads(job.settings().threads);
                    py::gil_scoped_release released;
                    report.emplace(job.run(shown, threads));
                } else {
                    PythonExecutor tasks(executor);
                    py::gil_scoped_release released;
                    report.emplace(job.run(shown, tasks));
                }
                if (!report->ok()) {
                    raiseFailure(report->failure());
                }
                return reportFields(report->value());
            },
            py::arg("progress"), py::arg("executor") = py::none(),
            "Runs the job: a dict of records [(line, kept)], the counts, not_qrb, worst (the first\n"
            "failure's word, None) and suspect_fails. ValueError when it cannot start.")
        .def(
            "convert_task",
            [](ConvertJob& job, const py::tuple& task) {
                // A worker's copy of the job settles its folders as the job that planned it.
                if (auto refused = job.validate()) {
                    raiseFailure(*refused);
                }
                const FileTask planned = taskOf(task);
                FileRecord record;
                {
                    py::gil_scoped_release released;
                    record = job.convertTask(planned, nullptr);
                }
                return py::make_tuple(py::bytes(qrbconv::recordLine(record)), record.kept);
            },
            py::arg("task"), "One task as an executor got it: (record line, kept).");
}

} // namespace qrb::python
