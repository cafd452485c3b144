#include "dll/settings.hpp"

#include <windows.h>

namespace qrbwic {

double configuredDpi()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\QRB\\WIC", L"Resolution", RRF_RT_REG_DWORD,
                                        nullptr, &value, &size);
    if (status != ERROR_SUCCESS || value == 0 || value > 65535) {
        return kDefaultDpi;
    }
    return double(value);
}

} // namespace qrbwic
