/*
 * Runs the tasks of a job on a pool of threads that share one memory budget and a counter of the
 * next task. Tasks start in order but may finish in any order, and the finished callback is called
 * on the worker's own thread, so it has to bear calls from several at once.
 */
#include "qrbconv/convert_job.hpp"

#include "qrbconv/input_file.hpp"
#include "qrbconv/memory_budget.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace qrbconv {

namespace {

// An exception out of a file's conversion, such as running out of memory, fails that file
// only.
FileRecord convertGuarded(const ConvertJob& job, const FileTask& task, MemoryBudget& budget)
{
    std::string reason;
    try {
        return job.convertTask(task, &budget);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    } catch (const std::exception& error) {
        reason = std::string("internal error: ") + error.what();
    }
    // Built afresh without digests, so a later run cannot take this file as done.
    FileRecord record;
    record.source = task.file.relative;
    record.output = job.recordedPath(task.file.output);
    record.status = failureWord(ErrorKind::Internal);
    record.message = inputName(task.file.input) + ": " + reason;
    return record;
}

} // namespace

void ThreadExecutor::run(const ConvertJob& job, std::span<const FileTask> tasks, const TaskFinished& finished)
{
    const std::uint64_t bytes = job.settings().memoryBudget;
    MemoryBudget budget(bytes > 0 ? bytes : defaultMemoryBudget());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    const auto worker = [&] {
        // The atomic increment hands each index to one worker. A stop keeps new tasks from
        // starting, but those under way still finish and are reported.
        for (std::size_t i = next++; i < tasks.size() && !stopped; i = next++) {
            if (!finished(tasks[i].index, convertGuarded(job, tasks[i], budget))) {
                stopped = true;
            }
        }
    };
    // 3 tasks with 8 threads allowed make 3; no tasks, or a limit of 0, still make 1, the calling
    // thread.
    const unsigned threads = static_cast<unsigned>(std::clamp<std::size_t>(tasks.size(), 1, std::max(1u, threads_)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // fewer threads, the same work
        }
    }
    worker();
    for (auto& thread : pool) {
        thread.join();
    }
}

// hardware_concurrency may return 0 when the number is not known.
unsigned defaultThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

} // namespace qrbconv
