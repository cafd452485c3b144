// The Wine tests' WIC client: for each file of a list, asks WIC for its decoder and prints
// what it finds; the native tests compare that with the library's own decode.
//
//   qrbwicclient.exe DLL OUT_DIR LIST
//
// LIST holds one file a line: a name, a tab, its Windows path. The whole pixels of file
// NAME go to OUT_DIR\NAME.pbm; the report goes to standard output.

#include "client/wic_checks.hpp"

#include <objbase.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::wstring widened(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) {
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    }
    return wide;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: qrbwicclient.exe DLL OUT_DIR LIST\n");
        return 2;
    }
    const std::wstring dll = argv[1];
    const std::wstring outDir = argv[2];
    std::ifstream list(argv[3]);
    if (!list) {
        std::fprintf(stderr, "qrbwicclient: cannot read the list\n");
        return 1;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "qrbwicclient: CoInitializeEx failed\n");
        return 1;
    }
    IWICImagingFactory* factory = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) {
        std::fprintf(stderr, "qrbwicclient: no WIC imaging factory (0x%08lx)\n", static_cast<unsigned long>(hr));
        CoUninitialize();
        return 1;
    }
    std::string line;
    while (std::getline(list, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        const std::wstring name = widened(line.substr(0, tab));
        const std::wstring path = widened(line.substr(tab + 1));
        qrbwicclient::checkFile(factory, name, path, outDir + L"\\" + name + L".pbm", stdout);
    }
    factory->Release();
    CoUninitialize();
    qrbwicclient::checkUnloading(dll, stdout);
    std::printf("done\n");
    return 0;
}
