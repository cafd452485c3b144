#include "formats/tiff_messages.hpp"

#include <cstdarg>
#include <cstdio>

namespace qrbconv {

namespace {

int keepError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto& error = *static_cast<std::string*>(user);
    if (error.empty()) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, args);
        error = text;
    }
    if (module != nullptr && error.empty()) {
        error = module;
    }
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

} // namespace

TIFFOpenOptions* optionsKeepingFirstError(std::string& error)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options != nullptr) {
        TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &error);
        TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    }
    return options;
}

} // namespace qrbconv
