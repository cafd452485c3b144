#include "dll/registration.hpp"

#include "dll/guids.hpp"

#include <wincodec.h>

#include <cstring>

namespace qrbwic {

namespace {

std::wstring guidText(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::vector<std::uint8_t> textData(const std::wstring& text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
    return {bytes, bytes + (text.size() + 1) * sizeof(wchar_t)};
}

std::vector<std::uint8_t> dwordData(DWORD value)
{
    std::vector<std::uint8_t> data(sizeof(value));
    std::memcpy(data.data(), &value, sizeof(value));
    return data;
}

RegistryEntry text(HKEY root, std::wstring base, std::wstring key, std::wstring name, const std::wstring& value)
{
    return {root, std::move(base), std::move(key), std::move(name), REG_SZ, textData(value)};
}

RegistryEntry dword(std::wstring base, std::wstring key, std::wstring name, DWORD value)
{
    return {HKEY_CLASSES_ROOT, std::move(base), std::move(key), std::move(name), REG_DWORD, dwordData(value)};
}

// The header's fixed bytes: the magic "VESK" at 0 and the byte 1 at 20, the rest masked out.
RegistryEntry patternBytes(const wchar_t* name, bool mask)
{
    std::vector<std::uint8_t> bytes(21, 0);
    const std::uint8_t magic[4] = {'V', 'E', 'S', 'K'};
    for (int i = 0; i < 4; ++i) {
        bytes[i] = mask ? 0xFF : magic[i];
    }
    bytes[20] = mask ? 0xFF : 1;
    return {HKEY_CLASSES_ROOT, L"CLSID", guidText(kDecoderClsid) + L"\\Patterns\\0", name, REG_BINARY,
            std::move(bytes)};
}

std::wstring joined(const std::wstring& base, const std::wstring& key)
{
    if (base.empty() || key.empty()) {
        return base + key;
    }
    return base + L"\\" + key;
}

LSTATUS writeEntry(const RegistryEntry& entry)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(entry.root, joined(entry.base, entry.key).c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (entry.type != REG_NONE) {
        status = RegSetValueExW(key, entry.name.empty() ? nullptr : entry.name.c_str(), 0, entry.type,
                                entry.data.data(), static_cast<DWORD>(entry.data.size()));
    }
    RegCloseKey(key);
    return status;
}

bool isEmpty(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD subkeys = 0;
    DWORD values = 0;
    const LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

// Removes the entry's key and then each of its parents below the base, while empty.
void pruneKeys(const RegistryEntry& entry)
{
    std::wstring key = entry.key;
    while (!key.empty() && isEmpty(entry.root, joined(entry.base, key))) {
        RegDeleteKeyW(entry.root, joined(entry.base, key).c_str());
        const std::size_t slash = key.rfind(L'\\');
        key = slash == std::wstring::npos ? std::wstring() : key.substr(0, slash);
    }
}

bool absent(LSTATUS status)
{
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

} // namespace

std::vector<RegistryEntry> registryEntries(const std::wstring& serverPath, bool fileType)
{
    const HKEY hkcr = HKEY_CLASSES_ROOT;
    const std::wstring clsid = guidText(kDecoderClsid);
    const std::wstring category = guidText(CATID_WICBitmapDecoders) + L"\\Instance";
    const std::wstring name = L"QRB Decoder";
    std::vector<RegistryEntry> entries = {
        text(hkcr, L"CLSID", clsid, L"", name),
        text(hkcr, L"CLSID", clsid, L"FriendlyName", name),
        text(hkcr, L"CLSID", clsid, L"Author", L"The QRB project"),
        text(hkcr, L"CLSID", clsid, L"Description", L"Decoder of QRB bitonal document images"),
        text(hkcr, L"CLSID", clsid, L"Version", L"1.0.0.0"),
        text(hkcr, L"CLSID", clsid, L"SpecVersion", L"1.0.0.0"),
        text(hkcr, L"CLSID", clsid, L"ColorManagementVersion", L"1.0.0.0"),
        text(hkcr, L"CLSID", clsid, L"ContainerFormat", guidText(kContainerFormat)),
        text(hkcr, L"CLSID", clsid, L"Vendor", guidText(kVendor)),
        text(hkcr, L"CLSID", clsid, L"MimeTypes", L"image/x-qrb"),
        text(hkcr, L"CLSID", clsid, L"FileExtensions", L".qrb"),
        dword(L"CLSID", clsid, L"SupportsAnimation", 0),
        dword(L"CLSID", clsid, L"SupportsChromakey", 0),
        dword(L"CLSID", clsid, L"SupportsLossless", 1),
        dword(L"CLSID", clsid, L"SupportsMultiframe", 0),
        text(hkcr, L"CLSID", clsid + L"\\InprocServer32", L"", serverPath),
        text(hkcr, L"CLSID", clsid + L"\\InprocServer32", L"ThreadingModel", L"Both"),
        {hkcr, L"CLSID", clsid + L"\\Formats\\" + guidText(GUID_WICPixelFormatBlackWhite), L"", REG_NONE, {}},
        dword(L"CLSID", clsid + L"\\Patterns\\0", L"Position", 0),
        dword(L"CLSID", clsid + L"\\Patterns\\0", L"Length", 21),
        patternBytes(L"Pattern", false),
        patternBytes(L"Mask", true),
        text(hkcr, L"CLSID\\" + category, clsid, L"CLSID", clsid),
        text(hkcr, L"CLSID\\" + category, clsid, L"FriendlyName", name),
    };
    if (fileType) {
        // The system's thumbnail provider for WIC images, and its image preview.
        const std::wstring thumbnails = L"ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";
        const std::wstring photoThumbnails = L"{C7657C4A-9F68-40fa-A4DF-96BC08EB3551}";
        const std::wstring photoPreview = L"{FFE2A43C-56B9-4bf5-9A79-CC6D4285608A}";
        const std::vector<RegistryEntry> shell = {
            text(hkcr, L"", L".qrb", L"Content Type", L"image/x-qrb"),
            text(hkcr, L"", L".qrb", L"PerceivedType", L"image"),
            text(hkcr, L"", L".qrb\\" + thumbnails, L"", photoThumbnails),
            // Windows has this key of its own; a fresh Wine prefix has not, and it is ours there.
            text(hkcr, L"", L"SystemFileAssociations\\.qrb\\" + thumbnails, L"", photoThumbnails),
            text(hkcr, L"", L"SystemFileAssociations\\.qrb\\ShellEx\\ContextMenuHandlers\\ShellImagePreview",
                 L"", photoPreview),
            text(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap", L"",
                 L".qrb", L"picture"),
        };
        entries.insert(entries.end(), shell.begin(), shell.end());
    }
    return entries;
}

HRESULT writeEntries(const std::vector<RegistryEntry>& entries)
{
    for (const RegistryEntry& entry : entries) {
        const LSTATUS status = writeEntry(entry);
        if (status != ERROR_SUCCESS) {
            return HRESULT_FROM_WIN32(status);
        }
    }
    return S_OK;
}

HRESULT removeEntries(const std::vector<RegistryEntry>& entries)
{
    HRESULT result = S_OK;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->type != REG_NONE) {
            const LSTATUS status = RegDeleteKeyValueW(entry->root, joined(entry->base, entry->key).c_str(),
                                                      entry->name.empty() ? nullptr : entry->name.c_str());
            if (!absent(status) && SUCCEEDED(result)) {
                result = HRESULT_FROM_WIN32(status);
            }
        }
        pruneKeys(*entry);
    }
    return result;
}

} // namespace qrbwic
