#pragma once
// Running one piece of work per file on several threads, each failure reported as it
// happens, and the outcome of the whole batch.

#include "cli/console.hpp"
#include "cli/exit_status.hpp"

#include <cstddef>
#include <functional>
#include <vector>

namespace qrbtool {

// The work for the file at an index; it must not print (it returns its failure).
using FileWork = std::function<Outcome(std::size_t index)>;

struct BatchOutcome {
    std::size_t failed = 0;
    ExitStatus status = ExitStatus::Ok;  // that of the first failed file in command-line order
};

// Runs `work` for indices 0 to count - 1 on `jobs` threads (at least one). An exception out
// of the work, such as running out of memory, fails that file only.
BatchOutcome runBatch(std::size_t count, unsigned jobs, Console& console, const FileWork& work);

// The default number of threads: the machine's cores.
unsigned defaultJobs();

} // namespace qrbtool
