#include "client/wic_checks.hpp"

#include <shlwapi.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qrbwicclient {

namespace {

// GUID_ContainerFormatQrb and the decoder's class, as the codec registers them.
constexpr GUID kQrbContainer{0x5ad78608, 0x6328, 0x4880, {0x95, 0x43, 0x08, 0x5b, 0x8c, 0x74, 0xc5, 0x7c}};
constexpr CLSID kDecoder{0xdf40dff3, 0xb28e, 0x43d3, {0x85, 0x4b, 0xab, 0x8d, 0x6c, 0xe1, 0xd0, 0x18}};

// Releases a COM pointer at the end of its scope.
template <typename T>
struct Held {
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (p != nullptr) {
            p->Release();
        }
    }
    T** put() { return &p; }
    T* operator->() const { return p; }
};

unsigned long code(HRESULT hr)
{
    return static_cast<unsigned long>(hr);
}

std::string narrowed(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    }
    return out;
}

// The frame's pixels as WIC hands them out: rows (width + 7) / 8 bytes apart.
struct Pixels {
    UINT width = 0;
    UINT height = 0;
    UINT stride = 0;
    std::vector<BYTE> bits;

    int at(UINT x, UINT y) const { return (bits[std::size_t{y} * stride + x / 8] >> (7 - x % 8)) & 1; }
};

HRESULT copyWhole(IWICBitmapSource* source, Pixels& pixels)
{
    HRESULT hr = source->GetSize(&pixels.width, &pixels.height);
    if (FAILED(hr)) {
        return hr;
    }
    pixels.stride = (pixels.width + 7) / 8;
    pixels.bits.assign(std::size_t{pixels.stride} * pixels.height, 0);
    return source->CopyPixels(nullptr, pixels.stride, static_cast<UINT>(pixels.bits.size()), pixels.bits.data());
}

// Raw PBM, 1 = black: WIC's black-and-white format has 1 = white.
void writePbm(const Pixels& pixels, const std::wstring& path)
{
    std::ofstream pbm(path.c_str(), std::ios::binary);
    pbm << "P4\n" << pixels.width << " " << pixels.height << "\n";
    for (BYTE byte : pixels.bits) {
        pbm.put(static_cast<char>(~byte));
    }
}

// Sub-rectangles copied at odd strides agree with the whole copy, pixel by pixel; the
// bytes of a stride past the rectangle's row are left alone.
std::string checkRectangles(IWICBitmapSource* frame, const Pixels& whole)
{
    const UINT w = whole.width;
    const UINT h = whole.height;
    const WICRect rects[] = {
        {0, 0, INT(w), INT(h)},
        {INT(w / 3), INT(h / 4), INT(w - w / 3), INT((h + 1) / 2)},
        {INT(w - 1), INT(h - 1), 1, 1},
        {INT(w > 9 ? 9 : 0), 0, INT(w > 9 ? w - 9 : w), 1},
        {INT(w / 2), INT(h / 2), INT((w + 1) / 2 > 13 ? 13 : (w + 1) / 2), INT(h - h / 2)},
    };
    constexpr BYTE kUntouched = 0xA7;
    for (const WICRect& r : rects) {
        const UINT rowBytes = (UINT(r.Width) + 7) / 8;
        for (UINT extra : {0u, 3u, 7u}) {
            const UINT stride = rowBytes + extra;
            const UINT size = stride * UINT(r.Height - 1) + rowBytes;
            std::vector<BYTE> buffer(std::size_t{stride} * UINT(r.Height), kUntouched);
            const HRESULT hr = frame->CopyPixels(&r, stride, size, buffer.data());
            if (FAILED(hr)) {
                return "copy of " + std::to_string(r.X) + "," + std::to_string(r.Y) + " failed";
            }
            for (UINT y = 0; y < UINT(r.Height); ++y) {
                const BYTE* row = buffer.data() + std::size_t{y} * stride;
                for (UINT x = 0; x < UINT(r.Width); ++x) {
                    if (((row[x / 8] >> (7 - x % 8)) & 1) != whole.at(UINT(r.X) + x, UINT(r.Y) + y)) {
                        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " of rectangle at " +
                               std::to_string(r.X) + "," + std::to_string(r.Y) + " stride " + std::to_string(stride);
                    }
                }
                for (UINT i = rowBytes; i < stride && y + 1 < UINT(r.Height); ++i) {
                    if (row[i] != kUntouched) {
                        return "byte past a row written, stride " + std::to_string(stride);
                    }
                }
            }
        }
    }
    return "ok";
}

// Copies the frame must refuse, each with its HRESULT.
void printRefusals(IWICBitmapSource* frame, const Pixels& whole, std::FILE* out)
{
    std::vector<BYTE> buffer(whole.bits.size() + 64);
    const UINT size = static_cast<UINT>(buffer.size());
    const WICRect outside{INT(whole.width) - 1, 0, 2, 1};
    const WICRect empty{0, 0, 0, 1};
    const WICRect negative{-1, 0, 1, 1};
    std::fprintf(out, "refuse outside 0x%08lx\n", code(frame->CopyPixels(&outside, whole.stride, size, buffer.data())));
    std::fprintf(out, "refuse empty 0x%08lx\n", code(frame->CopyPixels(&empty, whole.stride, size, buffer.data())));
    std::fprintf(out, "refuse negative 0x%08lx\n",
                 code(frame->CopyPixels(&negative, whole.stride, size, buffer.data())));
    std::fprintf(out, "refuse stride 0x%08lx\n",
                 code(frame->CopyPixels(nullptr, whole.stride - 1, size, buffer.data())));
    std::fprintf(out, "refuse buffer 0x%08lx\n",
                 code(frame->CopyPixels(nullptr, whole.stride, static_cast<UINT>(whole.bits.size() - 1),
                                        buffer.data())));
}

// Through IWICFormatConverter to 32bppBGRA: white where the frame has 1, black where 0.
std::string checkBgra(IWICImagingFactory* factory, IWICBitmapSource* frame, const Pixels& whole)
{
    Held<IWICFormatConverter> converter;
    HRESULT hr = factory->CreateFormatConverter(converter.put());
    if (SUCCEEDED(hr)) {
        hr = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    }
    if (FAILED(hr)) {
        char text[64];
        std::snprintf(text, sizeof text, "converter 0x%08lx", code(hr));
        return text;
    }
    std::vector<std::uint32_t> bgra(std::size_t{whole.width} * whole.height);
    hr = converter->CopyPixels(nullptr, whole.width * 4, static_cast<UINT>(bgra.size() * 4),
                               reinterpret_cast<BYTE*>(bgra.data()));
    if (FAILED(hr)) {
        char text[64];
        std::snprintf(text, sizeof text, "copy 0x%08lx", code(hr));
        return text;
    }
    for (UINT y = 0; y < whole.height; ++y) {
        for (UINT x = 0; x < whole.width; ++x) {
            const std::uint32_t expected = whole.at(x, y) != 0 ? 0xFFFFFFFFu : 0xFF000000u;
            if (bgra[std::size_t{y} * whole.width + x] != expected) {
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "ok";
}

void printMetadata(IWICBitmapFrameDecode* frame, std::FILE* out)
{
    Held<IWICMetadataQueryReader> reader;
    HRESULT hr = frame->GetMetadataQueryReader(reader.put());
    if (FAILED(hr)) {
        std::fprintf(out, "metadata 0x%08lx\n", code(hr));
        return;
    }
    // Each name's value as the report prints it: "?" when it is missing or of another type.
    const auto valueOf = [&](const wchar_t* name, VARTYPE type) {
        PROPVARIANT value;
        PropVariantInit(&value);
        std::string text = "?";
        if (SUCCEEDED(reader->GetMetadataByName(name, &value)) && value.vt == type) {
            text = type == VT_BOOL ? (value.boolVal != VARIANT_FALSE ? "yes" : "no")
                 : type == VT_UI4  ? std::to_string(value.ulVal)
                                   : narrowed(value.pwszVal);
        }
        PropVariantClear(&value);
        return text;
    };
    const std::string rows = valueOf(L"/RowsDecoded", VT_UI4);
    std::fprintf(out, "damaged %s\n", valueOf(L"/Damaged", VT_BOOL).c_str());
    std::fprintf(out, "rows-decoded %s\n", rows == "?" ? "4294967295" : rows.c_str());
    std::fprintf(out, "reason %s\n", valueOf(L"/Reason", VT_LPWSTR).c_str());
    std::fprintf(out, "suspect %s\n", valueOf(L"/Suspect", VT_BOOL).c_str());
    std::fprintf(out, "metadata unknown-name 0x%08lx\n", code(reader->GetMetadataByName(L"/Nothing", nullptr)));
}

void printDecoderInfo(IWICBitmapDecoder* decoder, std::FILE* out)
{
    Held<IWICBitmapDecoderInfo> info;
    HRESULT hr = decoder->GetDecoderInfo(info.put());
    if (FAILED(hr)) {
        std::fprintf(out, "decoder-info 0x%08lx\n", code(hr));
        return;
    }
    wchar_t text[256] = {};
    UINT length = 0;
    info->GetFriendlyName(256, text, &length);
    std::fprintf(out, "decoder-name %s\n", narrowed(text).c_str());
    info->GetMimeTypes(256, text, &length);
    std::fprintf(out, "decoder-mime %s\n", narrowed(text).c_str());
    info->GetFileExtensions(256, text, &length);
    std::fprintf(out, "decoder-extensions %s\n", narrowed(text).c_str());
}

void printPalette(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, std::FILE* out)
{
    Held<IWICPalette> palette;
    HRESULT hr = factory->CreatePalette(palette.put());
    if (SUCCEEDED(hr)) {
        hr = frame->CopyPalette(palette.p);
    }
    WICColor colours[4] = {};
    UINT count = 0;
    if (SUCCEEDED(hr)) {
        hr = palette->GetColors(4, colours, &count);
    }
    if (FAILED(hr)) {
        std::fprintf(out, "palette 0x%08lx\n", code(hr));
        return;
    }
    std::fprintf(out, "palette");
    for (UINT i = 0; i < count; ++i) {
        std::fprintf(out, " %08x", colours[i]);
    }
    std::fprintf(out, "\n");
}

// The resolution of a frame made while the user's setting says 200 dpi.
void printConfiguredResolution(IWICBitmapDecoder* decoder, std::FILE* out)
{
    HKEY key = nullptr;
    const DWORD dpi = 200;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\QRB\\WIC", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    RegSetValueExW(key, L"Resolution", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    RegCloseKey(key);
    Held<IWICBitmapFrameDecode> frame;
    double x = 0;
    double y = 0;
    if (SUCCEEDED(decoder->GetFrame(0, frame.put()))) {
        frame->GetResolution(&x, &y);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QRB");
    std::fprintf(out, "resolution-configured %g %g\n", x, y);
}

// The same file from a stream over its bytes: the same pixels as from its name.
void checkStream(IWICImagingFactory* factory, const std::wstring& path, const Pixels& whole, std::FILE* out)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Held<IWICStream> stream;
    HRESULT hr = factory->CreateStream(stream.put());
    if (SUCCEEDED(hr)) {
        hr = stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    Held<IWICBitmapDecoder> decoder;
    if (SUCCEEDED(hr)) {
        hr = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.put());
    }
    Held<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(hr)) {
        hr = decoder->GetFrame(0, frame.put());
    }
    Pixels again;
    if (SUCCEEDED(hr)) {
        hr = copyWhole(frame.p, again);
    }
    if (FAILED(hr)) {
        std::fprintf(out, "stream 0x%08lx\n", code(hr));
    } else {
        std::fprintf(out, "stream %s\n", again.bits == whole.bits ? "same" : "different");
    }
}

// Our decoder's QueryCapability on a stream of the file placed at byte 5, and where the
// stream is afterwards (WIC passes streams at their start; the decoder must not rely on it).
void printCapability(IWICImagingFactory* factory, const std::wstring& path, std::FILE* out)
{
    Held<IWICBitmapDecoder> decoder;
    Held<IWICStream> stream;
    HRESULT hr = CoCreateInstance(kDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                                  reinterpret_cast<void**>(decoder.put()));
    if (SUCCEEDED(hr)) {
        hr = factory->CreateStream(stream.put());
    }
    if (SUCCEEDED(hr)) {
        hr = stream->InitializeFromFilename(path.c_str(), GENERIC_READ);
    }
    LARGE_INTEGER five{};
    five.QuadPart = 5;
    if (SUCCEEDED(hr)) {
        hr = stream->Seek(five, STREAM_SEEK_SET, nullptr);
    }
    DWORD capability = 0;
    if (SUCCEEDED(hr)) {
        hr = decoder->QueryCapability(stream.p, &capability);
    }
    ULARGE_INTEGER position{};
    if (SUCCEEDED(hr)) {
        hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position);
    }
    if (FAILED(hr)) {
        std::fprintf(out, "capability 0x%08lx\n", code(hr));
        return;
    }
    std::fprintf(out, "capability %lu position %llu\n", static_cast<unsigned long>(capability),
                 static_cast<unsigned long long>(position.QuadPart));
}

} // namespace

void checkFile(IWICImagingFactory* factory, const std::wstring& name, const std::wstring& path,
               const std::wstring& pbmPath, std::FILE* out)
{
    std::fprintf(out, "case %s\n", narrowed(name).c_str());
    printCapability(factory, path, out);
    Held<IWICBitmapDecoder> decoder;
    HRESULT hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, decoder.put());
    std::fprintf(out, "decoder 0x%08lx\n", code(hr));
    if (FAILED(hr)) {
        std::fprintf(out, "end\n");
        return;
    }
    GUID container{};
    decoder->GetContainerFormat(&container);
    std::fprintf(out, "container %s\n", container == kQrbContainer ? "qrb" : "other");
    if (container != kQrbContainer) {
        std::fprintf(out, "end\n");
        return;
    }
    printDecoderInfo(decoder.p, out);
    UINT frames = 0;
    decoder->GetFrameCount(&frames);
    std::fprintf(out, "frames %u\n", frames);
    Held<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, frame.put());
    std::fprintf(out, "frame 0x%08lx\n", code(hr));
    if (FAILED(hr)) {
        std::fprintf(out, "end\n");
        return;
    }
    Held<IWICBitmapFrameDecode> second;
    std::fprintf(out, "frame-1 0x%08lx\n", code(decoder->GetFrame(1, second.put())));
    UINT width = 0;
    UINT height = 0;
    frame->GetSize(&width, &height);
    std::fprintf(out, "size %u %u\n", width, height);
    WICPixelFormatGUID format{};
    frame->GetPixelFormat(&format);
    std::fprintf(out, "format %s\n", format == GUID_WICPixelFormatBlackWhite ? "blackwhite" : "other");
    double dpiX = 0;
    double dpiY = 0;
    frame->GetResolution(&dpiX, &dpiY);
    std::fprintf(out, "resolution %g %g\n", dpiX, dpiY);
    printConfiguredResolution(decoder.p, out);
    printPalette(factory, frame.p, out);
    printMetadata(frame.p, out);

    Pixels whole;
    hr = copyWhole(frame.p, whole);
    std::fprintf(out, "pixels 0x%08lx\n", code(hr));
    if (SUCCEEDED(hr)) {
        writePbm(whole, pbmPath);
        std::fprintf(out, "rectangles %s\n", checkRectangles(frame.p, whole).c_str());
        printRefusals(frame.p, whole, out);
        std::fprintf(out, "bgra %s\n", checkBgra(factory, frame.p, whole).c_str());
        checkStream(factory, path, whole, out);
    }
    std::fprintf(out, "end\n");
}

void checkUnloading(const std::wstring& dllPath, std::FILE* out)
{
    HMODULE dll = LoadLibraryW(dllPath.c_str());
    if (dll == nullptr) {
        std::fprintf(out, "unload cannot load the DLL\n");
        return;
    }
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(WINAPI*)();
    const auto exported = [dll](const char* name) { return reinterpret_cast<void*>(GetProcAddress(dll, name)); };
    const auto getClassObject = reinterpret_cast<GetClassObject>(exported("DllGetClassObject"));
    const auto canUnloadNow = reinterpret_cast<CanUnloadNow>(exported("DllCanUnloadNow"));
    std::fprintf(out, "unload before 0x%08lx\n", code(canUnloadNow()));
    IClassFactory* factory = nullptr;
    getClassObject(kDecoder, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    std::fprintf(out, "unload factory 0x%08lx\n", code(canUnloadNow()));
    IWICBitmapDecoder* decoder = nullptr;
    factory->CreateInstance(nullptr, IID_IWICBitmapDecoder, reinterpret_cast<void**>(&decoder));
    factory->LockServer(TRUE);
    factory->Release();
    std::fprintf(out, "unload locked-and-decoder 0x%08lx\n", code(canUnloadNow()));
    factory = nullptr;
    decoder->Release();
    std::fprintf(out, "unload locked 0x%08lx\n", code(canUnloadNow()));
    getClassObject(kDecoder, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    factory->LockServer(FALSE);
    factory->Release();
    std::fprintf(out, "unload after 0x%08lx\n", code(canUnloadNow()));
    IUnknown* unknown = nullptr;
    std::fprintf(out, "unload other-class 0x%08lx\n",
                 code(getClassObject(IID_IUnknown, IID_IClassFactory, reinterpret_cast<void**>(&unknown))));
    FreeLibrary(dll);
}

} // namespace qrbwicclient
