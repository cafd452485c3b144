#pragma once
// Reference counting for the DLL's COM objects, which count themselves in the module.

#include "dll/module_count.hpp"

#include <windows.h>

#include <atomic>

namespace qrbwic {

class RefCount {
public:
    RefCount() { objectCreated(); }
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;
    ~RefCount() { objectDestroyed(); }

    ULONG add() { return ++count_; }
    ULONG release() { return --count_; }

private:
    std::atomic<ULONG> count_{1};
};

// AddRef and Release for a class `Self` with a RefCount member `refs_`, deleted at zero.
#define QRBWIC_REFCOUNTED()                                                                            \
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.add(); }                                  \
    ULONG STDMETHODCALLTYPE Release() override                                                         \
    {                                                                                                  \
        const ULONG left = refs_.release();                                                            \
        if (left == 0) {                                                                               \
            delete this;                                                                               \
        }                                                                                              \
        return left;                                                                                   \
    }

} // namespace qrbwic
