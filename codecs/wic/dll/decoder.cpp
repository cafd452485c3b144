#include "dll/decoder.hpp"

#include "dll/com_object.hpp"
#include "dll/frame.hpp"
#include "dll/guids.hpp"
#include "dll/settings.hpp"
#include "dll/stream_bytes.hpp"
#include "page/decoded_page.hpp"
#include "page/page_limits.hpp"
#include "qrb/info.hpp"

#include <memory>
#include <new>
#include <vector>

namespace qrbwic {

namespace {

// The header of the stream's file, read from its start: NotQrb unless it is QRB.
HRESULT describeStream(IStream* stream, Position position, qrb::Description& description)
{
    std::vector<std::uint8_t> header;
    const HRESULT hr = readFromStart(stream, kHeaderBytes, position, header);
    if (FAILED(hr)) {
        return hr;
    }
    description = qrb::describe(header);
    return S_OK;
}

std::uint64_t pixelsOf(const qrb::FileInfo& info)
{
    return std::uint64_t{info.width} * info.height;
}

// Everything after Initialize is read under the lock: WIC allows calls from several
// threads on one decoder.
class Decoder final : public IWICBitmapDecoder {
public:
    Decoder() { InitializeSRWLock(&lock_); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return answerQuery<IWICBitmapDecoder>(this, iid, {IID_IUnknown, IID_IWICBitmapDecoder}, out);
    }
    QRBWIC_REFCOUNTED()

    // From the header alone; the stream is left where it was.
    HRESULT STDMETHODCALLTYPE QueryCapability(IStream* stream, DWORD* capability) override
    {
        if (capability == nullptr) {
            return E_INVALIDARG;
        }
        *capability = 0;
        qrb::Description description;
        const HRESULT hr = describeStream(stream, Position::Restore, description);
        if (FAILED(hr)) {
            return hr;
        }
        if (description) {
            *capability = WICBitmapDecoderCapabilityCanDecodeAllImages;
        }
        return S_OK;
    }

    // Reads the header, then the file up to the read budget of its page; the coded data
    // are decoded when the frame is asked for.
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions) override
    {
        Exclusive hold(lock_);
        if (initialized_) {
            return WINCODEC_ERR_WRONGSTATE;
        }
        qrb::Description description;
        HRESULT hr = describeStream(stream, Position::Leave, description);
        if (FAILED(hr)) {
            return hr;
        }
        if (!description) {
            return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
        }
        const std::uint64_t pixels = pixelsOf(*description);
        if (pixels <= kMaxPixels) {
            hr = readFromStart(stream, readBudget(pixels), Position::Leave, file_);
            if (FAILED(hr)) {
                return hr;
            }
        }
        info_ = *description;
        initialized_ = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* format) override
    {
        if (format == nullptr) {
            return E_INVALIDARG;
        }
        *format = kContainerFormat;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** info) override
    {
        if (info == nullptr) {
            return E_INVALIDARG;
        }
        *info = nullptr;
        IWICImagingFactory* factory = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) {
            return hr;
        }
        IWICComponentInfo* component = nullptr;
        hr = factory->CreateComponentInfo(kDecoderClsid, &component);
        factory->Release();
        if (FAILED(hr)) {
            return hr;
        }
        hr = component->QueryInterface(IID_IWICBitmapDecoderInfo, reinterpret_cast<void**>(info));
        component->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }

    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override
    {
        if (reader != nullptr) {
            *reader = nullptr;
        }
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }

    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** preview) override
    {
        if (preview != nullptr) {
            *preview = nullptr;
        }
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }

    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* count) override
    {
        return noColorContexts(count);
    }

    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override
    {
        return noThumbnail(reinterpret_cast<IUnknown**>(thumbnail));
    }

    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override
    {
        if (count == nullptr) {
            return E_INVALIDARG;
        }
        Shared hold(lock_);
        if (!initialized_) {
            return WINCODEC_ERR_NOTINITIALIZED;
        }
        *count = 1;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frame) override
    {
        if (frame == nullptr) {
            return E_INVALIDARG;
        }
        *frame = nullptr;
        Exclusive hold(lock_);
        if (!initialized_) {
            return WINCODEC_ERR_NOTINITIALIZED;
        }
        if (index != 0) {
            return WINCODEC_ERR_FRAMEMISSING;
        }
        if (pixelsOf(info_) > kMaxPixels) {
            return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
        }
        if (page_ == nullptr) {
            HRESULT hr = decodeOnce();
            if (FAILED(hr)) {
                return hr;
            }
        }
        *frame = newFrame(page_, configuredDpi());
        return *frame != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    struct Exclusive {
        explicit Exclusive(SRWLOCK& l) : lock(l) { AcquireSRWLockExclusive(&lock); }
        ~Exclusive() { ReleaseSRWLockExclusive(&lock); }
        SRWLOCK& lock;
    };
    struct Shared {
        explicit Shared(SRWLOCK& l) : lock(l) { AcquireSRWLockShared(&lock); }
        ~Shared() { ReleaseSRWLockShared(&lock); }
        SRWLOCK& lock;
    };

    // Decodes the file read at Initialize; its bytes are let go once the page holds it.
    HRESULT decodeOnce()
    {
        try {
            auto page = std::make_shared<DecodedPage>(decodePage(file_));
            switch (page->outcome) {
            case PageOutcome::Whole:
            case PageOutcome::Damaged:
                break;
            case PageOutcome::TooLarge:
                return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
            case PageOutcome::NoMemory:
                return E_OUTOFMEMORY;
            case PageOutcome::NotQrb:
                return WINCODEC_ERR_BADHEADER;
            }
            page_ = std::move(page);
            std::vector<std::uint8_t>().swap(file_);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    ~Decoder() = default;

    RefCount refs_;
    SRWLOCK lock_;
    bool initialized_ = false;
    qrb::FileInfo info_;
    std::vector<std::uint8_t> file_;
    std::shared_ptr<const DecodedPage> page_;
};

} // namespace

IWICBitmapDecoder* newDecoder()
{
    return new (std::nothrow) Decoder;
}

} // namespace qrbwic
