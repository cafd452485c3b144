#include "dll/page_metadata.hpp"

#include "dll/com_object.hpp"
#include "dll/guids.hpp"

#include <cstring>
#include <cwchar>
#include <new>

namespace qrbwic {

namespace {

constexpr const wchar_t* kNames[] = {kDamagedName, kRowsDecodedName, kReasonName, kSuspectName};
constexpr ULONG kNameCount = 4;

// A copy of the library's ASCII phrase as COM's wide string, or null when memory is short.
LPWSTR wideCopy(const char* text)
{
    const std::size_t units = std::strlen(text) + 1;
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(units * sizeof(wchar_t)));
    if (copy != nullptr) {
        for (std::size_t i = 0; i < units; ++i) {
            copy[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
        }
    }
    return copy;
}

// The names, one after another, as IEnumString hands them out.
class NameList final : public IEnumString {
public:
    explicit NameList(ULONG next = 0) : next_(next) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return answerQuery<IEnumString>(this, iid, {IID_IUnknown, IID_IEnumString}, out);
    }
    QRBWIC_REFCOUNTED()

    HRESULT STDMETHODCALLTYPE Next(ULONG count, LPOLESTR* names, ULONG* fetched) override
    {
        if (names == nullptr || (count > 1 && fetched == nullptr)) {
            return E_INVALIDARG;
        }
        ULONG given = 0;
        for (; given < count && next_ < kNameCount; ++given, ++next_) {
            const std::size_t bytes = (std::wcslen(kNames[next_]) + 1) * sizeof(wchar_t);
            names[given] = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
            if (names[given] == nullptr) {
                for (ULONG i = 0; i < given; ++i) {
                    CoTaskMemFree(names[i]);
                }
                return E_OUTOFMEMORY;
            }
            std::memcpy(names[given], kNames[next_], bytes);
        }
        if (fetched != nullptr) {
            *fetched = given;
        }
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        const ULONG left = kNameCount - next_;
        next_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumString** copy) override
    {
        if (copy == nullptr) {
            return E_INVALIDARG;
        }
        *copy = new (std::nothrow) NameList(next_);
        return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~NameList() = default;

    RefCount refs_;
    ULONG next_;
};

class PageMetadata final : public IWICMetadataQueryReader {
public:
    explicit PageMetadata(std::shared_ptr<const DecodedPage> page) : page_(std::move(page)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return answerQuery<IWICMetadataQueryReader>(this, iid, {IID_IUnknown, IID_IWICMetadataQueryReader}, out);
    }
    QRBWIC_REFCOUNTED()

    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* format) override
    {
        if (format == nullptr) {
            return E_INVALIDARG;
        }
        *format = kContainerFormat;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetLocation(UINT capacity, WCHAR* location, UINT* length) override
    {
        if (length == nullptr) {
            return E_INVALIDARG;
        }
        *length = 2;  // "/" and its terminating null
        if (location == nullptr) {
            return S_OK;
        }
        if (capacity < 2) {
            return WINCODEC_ERR_INSUFFICIENTBUFFER;
        }
        location[0] = L'/';
        location[1] = L'\0';
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetMetadataByName(LPCWSTR name, PROPVARIANT* value) override
    {
        if (name == nullptr) {
            return E_INVALIDARG;
        }
        const bool damaged = std::wcscmp(name, kDamagedName) == 0;
        const bool rows = std::wcscmp(name, kRowsDecodedName) == 0;
        const bool reason = std::wcscmp(name, kReasonName) == 0;
        const bool suspect = std::wcscmp(name, kSuspectName) == 0;
        if (!damaged && !rows && !reason && !suspect) {
            return WINCODEC_ERR_PROPERTYNOTFOUND;
        }
        if (value != nullptr) {
            PropVariantInit(value);
            if (damaged || suspect) {
                const bool yes = damaged ? page_->outcome == PageOutcome::Damaged : page_->suspect;
                value->vt = VT_BOOL;
                value->boolVal = yes ? VARIANT_TRUE : VARIANT_FALSE;
            } else if (reason) {
                value->pwszVal = wideCopy(qrb::statusText(page_->status));
                if (value->pwszVal == nullptr) {
                    return E_OUTOFMEMORY;
                }
                value->vt = VT_LPWSTR;
            } else {
                value->vt = VT_UI4;
                value->ulVal = page_->rowsDecoded;
            }
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetEnumerator(IEnumString** names) override
    {
        if (names == nullptr) {
            return E_INVALIDARG;
        }
        *names = new (std::nothrow) NameList;
        return *names != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~PageMetadata() = default;

    RefCount refs_;
    const std::shared_ptr<const DecodedPage> page_;
};

} // namespace

IWICMetadataQueryReader* newPageMetadata(std::shared_ptr<const DecodedPage> page)
{
    return new (std::nothrow) PageMetadata(std::move(page));
}

} // namespace qrbwic
