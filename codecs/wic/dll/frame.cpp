#include "dll/frame.hpp"

#include "dll/com_object.hpp"
#include "dll/page_metadata.hpp"
#include "page/copy_rect.hpp"

#include <new>

namespace qrbwic {

namespace {

HRESULT copyResult(CopyOutcome outcome)
{
    switch (outcome) {
    case CopyOutcome::Copied:
        return S_OK;
    case CopyOutcome::BufferTooSmall:
        return WINCODEC_ERR_INSUFFICIENTBUFFER;
    default:
        return E_INVALIDARG;
    }
}

class Frame final : public IWICBitmapFrameDecode {
public:
    Frame(std::shared_ptr<const DecodedPage> page, double dpi) : page_(std::move(page)), dpi_(dpi) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return answerQuery<IWICBitmapFrameDecode>(
            this, iid, {IID_IUnknown, IID_IWICBitmapSource, IID_IWICBitmapFrameDecode}, out);
    }
    QRBWIC_REFCOUNTED()

    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override
    {
        if (width == nullptr || height == nullptr) {
            return E_INVALIDARG;
        }
        *width = page_->pixels.width;
        *height = page_->pixels.height;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override
    {
        if (format == nullptr) {
            return E_INVALIDARG;
        }
        *format = GUID_WICPixelFormatBlackWhite;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override
    {
        if (dpiX == nullptr || dpiY == nullptr) {
            return E_INVALIDARG;
        }
        *dpiX = dpi_;
        *dpiY = dpi_;
        return S_OK;
    }

    // Whatever the file's polarity, the pixels are handed out as WIC's black-and-white
    // format defines them, 0 black and 1 white: this is that palette.
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override
    {
        if (palette == nullptr) {
            return E_INVALIDARG;
        }
        WICColor colours[2] = {0xFF000000, 0xFFFFFFFF};
        return palette->InitializeCustom(colours, 2);
    }

    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override
    {
        const qrb::Bitmap& pixels = page_->pixels;
        const PixelRect area = rect != nullptr ? PixelRect{rect->X, rect->Y, rect->Width, rect->Height}
                                               : PixelRect{0, 0, static_cast<INT>(pixels.width),
                                                           static_cast<INT>(pixels.height)};
        if (buffer == nullptr) {
            return E_INVALIDARG;
        }
        return copyResult(copyRect(pixels, area, stride, bufferSize, buffer));
    }

    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override
    {
        if (reader == nullptr) {
            return E_INVALIDARG;
        }
        *reader = newPageMetadata(page_);
        return *reader != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* count) override
    {
        return noColorContexts(count);
    }

    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override
    {
        return noThumbnail(reinterpret_cast<IUnknown**>(thumbnail));
    }

private:
    ~Frame() = default;

    RefCount refs_;
    const std::shared_ptr<const DecodedPage> page_;
    const double dpi_;
};

} // namespace

IWICBitmapFrameDecode* newFrame(std::shared_ptr<const DecodedPage> page, double dpi)
{
    return new (std::nothrow) Frame(std::move(page), dpi);
}

} // namespace qrbwic
