#include "cli/batch.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace qrbtool {

namespace {

Outcome runGuarded(const FileWork& work, std::size_t index)
{
    try {
        return work(index);
    } catch (const std::bad_alloc&) {
        return Failure{ErrorKind::Internal, {}, "out of memory"};
    } catch (const std::exception& error) {
        return Failure{ErrorKind::Internal, {}, std::string("internal error: ") + error.what()};
    }
}

} // namespace

unsigned defaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

BatchOutcome runBatch(std::size_t count, unsigned jobs, Console& console, const FileWork& work)
{
    std::vector<Outcome> outcomes(count);
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            outcomes[i] = runGuarded(work, i);
            if (outcomes[i]) {
                console.report(outcomes[i]->message());
            }
            console.advance();
        }
    };
    const unsigned threads = static_cast<unsigned>(std::clamp<std::size_t>(count, 1, std::max(1u, jobs)));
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
    console.finish();

    BatchOutcome batch;
    for (const auto& outcome : outcomes) {
        if (outcome) {
            if (batch.failed++ == 0) {
                batch.status = exitStatusOf(outcome->kind);
            }
        }
    }
    return batch;
}

} // namespace qrbtool
