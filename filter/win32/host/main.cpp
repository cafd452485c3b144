// qrbhost LIST...: the Win32 test host. Loads qrbfilter.dll by name (its kernel is our
// stand-in Vskrnu.dll), calls _VESK_Load@0 once, then traces every case of every list in
// this one process, and at the end unloads and reloads the filter to check its life
// cycle. Output: the hook line; per case a "case NAME" line and its trace; a "lifecycle"
// line and one line per life-cycle step; "end".

#include "host/case_list.hpp"
#include "host/case_run.hpp"
#include "host/filter_library.hpp"
#include "kernel/kernel_control.hpp"

#include <fcntl.h>
#include <io.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string hookLine(const qrb::win32::FilterLibrary& filter)
{
    const std::int32_t result = filter.veskLoad();
    const bool ok = StandinHookEntry() == reinterpret_cast<void*>(filter.veskLoad);
    return std::string("hook ") + (ok ? "ok" : "bad") + " ret=" + std::to_string(result) + "\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: qrbhost LIST...\n"
                   "Traces every case of each list (tab-separated: name, file, scenario options)\n"
                   "through qrbfilter.dll and the stand-in kernel.\n",
                   stderr);
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);  // the trace's line ends are \n

    qrb::win32::FilterLibrary filter;
    std::string error;
    if (!qrb::win32::loadFilter(filter, error)) {
        std::fprintf(stderr, "qrbhost: %s\n", error.c_str());
        return 1;
    }
    print(hookLine(filter));

    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<qrb::win32::CaseLine> cases;
        if (!qrb::win32::readCaseList(argv[i], cases, error)) {
            std::fprintf(stderr, "qrbhost: %s\n", error.c_str());
            return 1;
        }
        for (const auto& c : cases) {
            std::ifstream in(c.file, std::ios::binary);
            const auto scenario = qrb::trace::parseScenario(c.options, error);
            if (!in || !scenario) {
                std::fprintf(stderr, "qrbhost: case %s: %s\n", c.name.c_str(),
                             !in ? ("cannot open " + c.file).c_str() : error.c_str());
                ++failures;
                continue;
            }
            const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
            print("case " + c.name + "\n" + qrb::win32::traceCase(filter, file, *scenario));
        }
    }

    print("lifecycle\n" + qrb::win32::lifecycleLines(filter));
    print("end\n");
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
