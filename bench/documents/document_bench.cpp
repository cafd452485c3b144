// qrbtool convert making documents: the shared pages of testdata/pages encoded as QRB
// (code 1, the default options), then
//   - one PDF of the shared pages against the sum of their single-page G4 TIFFs, and what
//     PDF/A, G4 pages (--pdf-pages g4), the text layer (--ocr eng) and the sources inside
//     (--embed-sources) add;
//   - text recognition of 16 pages (the shared pages over and over) with -j 1 and -j 8,
//     seconds a page;
//   - PAGES pages (the shared pages over and over) as one PDF and one multi-page TIFF with
//     -j 1 and -j 8, each with its wall time and the converter's peak resident memory.
//
//   qrb_document_bench [PAGES] [--no-ocr]   (default 2000)

#include "page_set.hpp"

#include "qrb/encode.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Run {
    int status = -1;
    double seconds = 0;
    long peakKilobytes = 0;  // the child's maximum resident set size
};

// qrbtool convert with `args`, its standard error thrown away.
Run runConvert(const std::vector<std::string>& args)
{
    std::vector<std::string> all{QRBTOOL, "convert"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stderr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKilobytes = usage.ru_maxrss;
    }
    return run;
}

std::uintmax_t bytesUnder(const fs::path& folder)
{
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        total += entry.file_size();
    }
    return total;
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "qrb-document-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

} // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    const bool ocr = !(argc > 2 && std::string(argv[2]) == "--no-ocr");
    std::string error;
    const auto pages = qrb::bench::loadPages(QRB_BENCH_PAGES, error);
    if (pages.empty() || count < 1) {
        std::fprintf(stderr, "qrb_document_bench: %s\n", pages.empty() ? error.c_str() : "give a page count");
        return 1;
    }
    const ScratchFolder scratch;
    std::vector<std::string> shared;
    std::uintmax_t qrbBytes = 0;
    for (const auto& page : pages) {
        const qrb::EncodeResult encoded = qrb::encode(page.image, {});
        if (encoded.status != qrb::EncodeStatus::Ok) {
            std::fprintf(stderr, "qrb_document_bench: %s: %s\n", page.name.c_str(), encoded.message.c_str());
            return 1;
        }
        const fs::path file = scratch.path() / (page.name + ".qrb");
        const auto size = static_cast<std::streamsize>(encoded.file.size());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(encoded.file.data()), size);
        shared.push_back(file.string());
        qrbBytes += encoded.file.size();
    }

    // Sizes: the shared pages as one PDF, one multi-page TIFF and single-page TIFFs.
    const fs::path pdf = scratch.path() / "shared.pdf";
    const fs::path tif = scratch.path() / "shared.tif";
    const fs::path tifs = scratch.path() / "tiffs";
    std::vector<std::string> args = shared;
    args.insert(args.end(), {"-o", pdf.string()});
    const Run pdfRun = runConvert(args);
    args.back() = tif.string();
    const Run tifRun = runConvert(args);
    args = shared;
    args.insert(args.end(), {"--outdir", tifs.string(), "-f", "tiff"});
    const Run tifsRun = runConvert(args);
    if (pdfRun.status != 0 || tifRun.status != 0 || tifsRun.status != 0) {
        std::fprintf(stderr, "qrb_document_bench: qrbtool failed (status %d, %d, %d)\n", pdfRun.status, tifRun.status,
                     tifsRun.status);
        return 1;
    }
    const auto pdfBytes = fs::file_size(pdf);
    const auto g4Bytes = bytesUnder(tifs);
    std::printf("%zu shared pages: QRB %ju bytes; one PDF %ju bytes; one multi-page TIFF %ju bytes; "
                "single-page G4 TIFFs %ju bytes in all (PDF %+.1f%%)\n",
                pages.size(), qrbBytes, static_cast<std::uintmax_t>(pdfBytes),
                static_cast<std::uintmax_t>(fs::file_size(tif)), g4Bytes,
                100.0 * (double(pdfBytes) - double(g4Bytes)) / double(g4Bytes));

    // What the archival parts cost in size, on the shared pages.
    std::printf("the shared pages as one PDF:\n");
    struct Variant {
        const char* name;
        std::vector<std::string> flags;
    };
    std::vector<Variant> variants{{"--pdfa none", {"--pdfa", "none"}}, {"PDF/A-2b (default)", {}},
                                  {"--pdf-pages g4", {"--pdf-pages", "g4"}}, {"--embed-sources", {"--embed-sources"}}};
    if (ocr) {
        variants.push_back({"--ocr eng", {"--ocr", "eng"}});
    }
    std::uintmax_t plain = 0;
    for (const Variant& variant : variants) {
        const fs::path out = scratch.path() / "variant.pdf";
        args = shared;
        args.insert(args.end(), {"-o", out.string()});
        args.insert(args.end(), variant.flags.begin(), variant.flags.end());
        if (runConvert(args).status != 0) {
            std::fprintf(stderr, "qrb_document_bench: qrbtool failed with %s\n", variant.name);
            return 1;
        }
        const auto bytes = fs::file_size(out);
        plain = plain == 0 ? bytes : plain;
        std::printf("  %-20s %9ju bytes (%+jd bytes, %+.1f%% on --pdfa none)\n", variant.name,
                    static_cast<std::uintmax_t>(bytes), static_cast<std::intmax_t>(bytes) - static_cast<std::intmax_t>(plain),
                    100.0 * (double(bytes) - double(plain)) / double(plain));
    }

    // Text recognition: seconds a page with one thread and with eight.
    if (ocr) {
        constexpr std::size_t kOcrPages = 16;
        std::vector<std::string> ocrPages;
        for (std::size_t i = 0; i < kOcrPages; ++i) {
            ocrPages.push_back(shared[i % shared.size()]);
        }
        for (const char* jobs : {"1", "8"}) {
            args = ocrPages;
            args.insert(args.end(), {"-o", (scratch.path() / "ocr.pdf").string(), "--ocr", "eng", "-j", jobs});
            const Run run = runConvert(args);
            if (run.status != 0) {
                std::fprintf(stderr, "qrb_document_bench: qrbtool --ocr failed (status %d)\n", run.status);
                return 1;
            }
            std::printf("--ocr eng, %zu pages, -j %s: %.2f s, %.3f s a page, peak RSS %.1f MB\n", kOcrPages, jobs,
                        run.seconds, run.seconds / kOcrPages, double(run.peakKilobytes) / 1024.0);
        }
    }

    // The long document: the shared pages over and over.
    std::vector<std::string> many;
    for (long i = 0; i < count; ++i) {
        many.push_back(shared[static_cast<std::size_t>(i) % shared.size()]);
    }
    std::printf("%ld pages               seconds   peak RSS (MB)   output (MB)\n", count);
    for (const char* name : {"document.pdf", "document.tif"}) {
        for (const char* jobs : {"1", "8"}) {
            const fs::path out = scratch.path() / name;
            args = many;
            args.insert(args.end(), {"-o", out.string(), "-j", jobs});
            const Run run = runConvert(args);
            if (run.status != 0) {
                std::fprintf(stderr, "qrb_document_bench: qrbtool failed on %s (status %d)\n", name, run.status);
                return 1;
            }
            std::printf("  %-14s -j %-2s %9.2f %15.1f %13.1f\n", name, jobs, run.seconds,
                        double(run.peakKilobytes) / 1024.0, double(fs::file_size(out)) / (1024.0 * 1024.0));
            fs::remove(out);
        }
    }
    return 0;
}
