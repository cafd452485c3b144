#include "heap_watch.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The replaced operator new below is global by nature; so is what it counts.
std::atomic<bool> watching{false};
std::atomic<std::uint64_t> counted{0};

void* allocate(std::size_t size)
{
    if (watching.load(std::memory_order_relaxed)) {
        counted.fetch_add(1, std::memory_order_relaxed);
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace qrb::hardening {

HeapWatch::HeapWatch()
{
    counted = 0;
    watching = true;
}

HeapWatch::~HeapWatch() { watching = false; }

std::uint64_t HeapWatch::allocations() const { return counted.load(); }

} // namespace qrb::hardening
