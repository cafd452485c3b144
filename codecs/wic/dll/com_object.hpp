#pragma once
// Reference counting for the DLL's COM objects, which count themselves in the module.

#include "dll/module_count.hpp"

#include <windows.h>
#include <wincodec.h>

#include <atomic>
#include <initializer_list>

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

// QueryInterface of an object that is one `Interface` (with the interfaces it derives
// from, all named in `iids`).
template <typename Interface>
HRESULT answerQuery(Interface* self, REFIID iid, std::initializer_list<IID> iids, void** out)
{
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    for (const IID& known : iids) {
        if (iid == known) {
            *out = self;
            self->AddRef();
            return S_OK;
        }
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// What the decoder and its frame both answer: no colour contexts, no thumbnail.
inline HRESULT noColorContexts(UINT* count)
{
    if (count == nullptr) {
        return E_INVALIDARG;
    }
    *count = 0;
    return S_OK;
}

inline HRESULT noThumbnail(IUnknown** thumbnail)
{
    if (thumbnail != nullptr) {
        *thumbnail = nullptr;
    }
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
}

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
