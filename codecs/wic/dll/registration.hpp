#pragma once
// What DllRegisterServer writes and DllUnregisterServer takes away again.
//
// For every bitness, the WIC decoder: its class (HKCR\CLSID\{decoder}, with the server
// path, threading model Both, container format, vendor, MIME type image/x-qrb, extension
// .qrb, the pixel format and the pattern of the header's fixed bytes) and its entry in
// the decoder category (HKCR\CLSID\{7ED96837-...}\Instance\{decoder}).
//
// Once per machine, by the DLL of the system's own bitness: the file type, so that Explorer
// shows thumbnails and previews with the system's thumbnail provider for WIC images:
// HKCR\.qrb (content type, perceived type image, the thumbnail provider), the image
// preview under HKCR\SystemFileAssociations\.qrb, and .qrb = picture in Explorer's KindMap.
// A 32-bit DLL on 64-bit Windows leaves these to the 64-bit one: they are shared between
// the two views of the registry, and only a 64-bit decoder serves the 64-bit Explorer.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qrbwic {

// One registry value, or with no name and no type only a key. `base` is a key that is
// there without us and is never removed; `key` below it is ours, removed when unregistering
// leaves it empty.
struct RegistryEntry {
    HKEY root = HKEY_CLASSES_ROOT;
    std::wstring base;
    std::wstring key;
    std::wstring name;  // empty: the key's default value
    DWORD type = REG_NONE;  // REG_NONE: the key alone
    std::vector<std::uint8_t> data;
};

// Everything a DLL at `serverPath` registers; `fileType` adds the shared file-type entries.
std::vector<RegistryEntry> registryEntries(const std::wstring& serverPath, bool fileType);

HRESULT writeEntries(const std::vector<RegistryEntry>& entries);
// Removes every value of `entries` and every key of theirs left empty; what others added
// beside them stays.
HRESULT removeEntries(const std::vector<RegistryEntry>& entries);

} // namespace qrbwic
