#include "qrbconv/memory_budget.hpp"

#include <unistd.h>

namespace qrbconv {

void MemoryBudget::take(std::uint64_t bytes)
{
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return held_ == 0 || (held_ <= capacity_ && bytes <= capacity_ - held_); });
    held_ += bytes;
}

void MemoryBudget::give(std::uint64_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    released_.notify_all();
}

std::uint64_t defaultMemoryBudget()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return std::uint64_t{1} << 30;
    }
    return std::uint64_t(pages) * std::uint64_t(pageSize) / 2;
}

} // namespace qrbconv
