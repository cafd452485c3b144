// The PDF page coders side by side, per page of a folder: the size of the JBIG2 stream a
// PDF page carries against the G4 strip it carried before, JBIG1 twice (jbigkit's
// library as one sequential stripe, and the pbmtojbg program with its defaults) and the
// page's QRB file, and the time each PDF coder takes on one thread (the best of a few
// runs); and the two JBIG2 codings each alone, one generic region of the page and the
// page's glyphs as symbols, of which the page takes the smaller.
//
//   qrb_jbig2_sizes [pages-folder] [--runs=N]     (pbmtojbg from jbigkit-bin on the PATH)

#include "jbig_codec.hpp"
#include "page_set.hpp"
#include "qrb_codec.hpp"

#include "formats/g4_strip.hpp"
#include "formats/jbig2/page_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The shortest of `runs` calls of `code`, in milliseconds, and the size it gave.
template <typename Code>
std::pair<double, std::size_t> bestOf(int runs, Code code)
{
    double best = 1e30;
    std::size_t size = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        size = code();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return {best, size};
}

// The size of what pbmtojbg writes for the page, or 0 when it cannot be run.
std::size_t pbmtojbgSize(const qrb::Bitmap& page)
{
    char name[] = "/tmp/qrb-jbig2-sizes-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        return 0;
    }
    const std::string header = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
    bool written = write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
                   write(fd, page.bits.data(), page.bits.size()) == static_cast<ssize_t>(page.bits.size());
    close(fd);
    std::size_t size = 0;
    if (written) {
        FILE* out = popen(("pbmtojbg " + std::string(name)).c_str(), "r");
        if (out != nullptr) {
            char buffer[1 << 14];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
                size += n;
            }
            size = pclose(out) == 0 ? size : 0;
        }
    }
    unlink(name);
    return size;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder = QRB_BENCH_PAGES;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::atoi(arg.c_str() + 7));
        } else {
            folder = arg;
        }
    }
    std::string error;
    const auto pages = qrb::bench::loadPages(folder, error);
    if (pages.empty()) {
        std::fprintf(stderr, "qrb_jbig2_sizes: %s\n", error.c_str());
        return 1;
    }
    std::printf("%-20s %8s %8s %8s %8s %8s %6s %6s %6s %6s %7s %7s %8s %8s\n", "page", "QRB", "G4", "JBIG1",
                "pbmtojbg", "JBIG2", "/G4", "/JBIG1", "/pbm", "/QRB", "G4 ms", "JBIG2 ms", "generic", "symbols");
    double sums[5] = {};
    for (const auto& page : pages) {
        const qrbconv::CodedPage coded{page.image, true, 1, 300};
        const std::size_t qrb = qrb::bench::encodeQrb(page.image, error).size();
        const std::size_t jbig = qrb::bench::encodeJbig(page.image).size();
        const std::size_t program = pbmtojbgSize(page.image);
        if (program == 0) {
            std::fprintf(stderr, "qrb_jbig2_sizes: pbmtojbg cannot be run (install jbigkit-bin)\n");
            return 1;
        }
        const auto [g4Ms, g4] = bestOf(runs, [&] { return qrbconv::g4Strip(coded).value().size(); });
        const auto [jbig2Ms, jbig2] = bestOf(runs, [&] { return qrbconv::jbig2PageStream(coded).size(); });
        const double j2 = static_cast<double>(jbig2);
        const std::size_t generic = qrbconv::jbig2GenericStream(coded).size();
        const std::size_t symbols = qrbconv::jbig2SymbolStream(coded).size();
        std::printf("%-20s %8zu %8zu %8zu %8zu %8zu %6.3f %6.3f %6.3f %6.3f %7.2f %7.2f %8zu %8zu\n", page.name.c_str(),
                    qrb, g4, jbig, program, jbig2, j2 / g4, j2 / jbig, j2 / program, j2 / qrb, g4Ms, jbig2Ms, generic,
                    symbols);
        sums[0] += static_cast<double>(g4);
        sums[1] += static_cast<double>(jbig);
        sums[2] += static_cast<double>(qrb);
        sums[3] += j2;
        sums[4] += static_cast<double>(program);
    }
    std::printf("%-20s %8.0f %8.0f %8.0f %8.0f %8.0f %6.3f %6.3f %6.3f %6.3f\n", "all", sums[2], sums[0], sums[1],
                sums[4], sums[3], sums[3] / sums[0], sums[3] / sums[1], sums[3] / sums[4], sums[3] / sums[2]);
    return 0;
}
