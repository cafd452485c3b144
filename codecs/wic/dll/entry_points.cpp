// The DLL's exports: the class object, whether it may be unloaded, and its registration.

#include "dll/class_factory.hpp"
#include "dll/guids.hpp"
#include "dll/module_count.hpp"
#include "dll/registration.hpp"

#include <windows.h>

#include <string>

namespace {

// The full path of this DLL, as its server path in the registry.
std::wstring modulePath()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&modulePath), &self)) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The file-type entries are written by the DLL of the system's own bitness only.
bool ownsFileType()
{
    BOOL wow64 = FALSE;
    return !IsWow64Process(GetCurrentProcess(), &wow64) || !wow64;
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    *out = nullptr;
    if (clsid != qrbwic::kDecoderClsid) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    IClassFactory* factory = qrbwic::newDecoderFactory();
    if (factory == nullptr) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

HRESULT WINAPI DllCanUnloadNow()
{
    return qrbwic::moduleInUse() ? S_FALSE : S_OK;
}

HRESULT WINAPI DllRegisterServer()
{
    const std::wstring path = modulePath();
    if (path.empty()) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    const auto entries = qrbwic::registryEntries(path, ownsFileType());
    const HRESULT hr = qrbwic::writeEntries(entries);
    if (FAILED(hr)) {
        qrbwic::removeEntries(entries);  // no half registration left behind
    }
    return hr;
}

HRESULT WINAPI DllUnregisterServer()
{
    return qrbwic::removeEntries(qrbwic::registryEntries(modulePath(), ownsFileType()));
}

} // extern "C"
