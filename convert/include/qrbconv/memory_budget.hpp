#pragma once
// The memory a batch may claim for decoded pages at once: a file starts only when what its
// header claims fits beside what the files already running hold, so that N jobs never
// multiply a large claim.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qrbconv {

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t bytes) : capacity_(bytes) {}

    // Waits until `bytes` fit. A claim larger than the whole budget waits until nothing
    // else is held, and then runs alone.
    void take(std::uint64_t bytes);
    void give(std::uint64_t bytes);

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::uint64_t capacity_;
    std::uint64_t held_ = 0;
};

// A claim held for as long as the object lives.
class BudgetClaim {
public:
    BudgetClaim(MemoryBudget& budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) { budget_.take(bytes_); }
    ~BudgetClaim() { budget_.give(bytes_); }
    BudgetClaim(const BudgetClaim&) = delete;
    BudgetClaim& operator=(const BudgetClaim&) = delete;

private:
    MemoryBudget& budget_;
    std::uint64_t bytes_;
};

// The default budget: half the physical memory (1 GiB when it cannot be told).
std::uint64_t defaultMemoryBudget();

} // namespace qrbconv
