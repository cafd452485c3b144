#include "dll/module_count.hpp"

#include <atomic>

namespace qrbwic {

namespace {

// Objects alive plus factory locks held; COM may ask from any thread.
std::atomic<long> inUse{0};

} // namespace

void objectCreated()
{
    ++inUse;
}

void objectDestroyed()
{
    --inUse;
}

bool moduleInUse()
{
    return inUse.load() != 0;
}

} // namespace qrbwic
