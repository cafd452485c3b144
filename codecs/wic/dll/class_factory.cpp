#include "dll/class_factory.hpp"

#include "dll/com_object.hpp"
#include "dll/decoder.hpp"

#include <new>

namespace qrbwic {

namespace {

class DecoderFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return answerQuery<IClassFactory>(this, iid, {IID_IUnknown, IID_IClassFactory}, out);
    }
    QRBWIC_REFCOUNTED()

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        IWICBitmapDecoder* decoder = newDecoder();
        if (decoder == nullptr) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = decoder->QueryInterface(iid, out);
        decoder->Release();
        return hr;
    }

    // A lock keeps the DLL loaded as a live object does.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock) {
            objectCreated();
        } else {
            objectDestroyed();
        }
        return S_OK;
    }

private:
    ~DecoderFactory() = default;

    RefCount refs_;
};

} // namespace

IClassFactory* newDecoderFactory()
{
    return new (std::nothrow) DecoderFactory;
}

} // namespace qrbwic
