#pragma once
// Counts the program's operator new calls while a HeapWatch lives, to show that a load
// takes no memory but the blocks it asks its host for.

#include <cstdint>

namespace qrb::hardening {

class HeapWatch {
public:
    HeapWatch();
    ~HeapWatch();
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    std::uint64_t allocations() const;
};

} // namespace qrb::hardening
