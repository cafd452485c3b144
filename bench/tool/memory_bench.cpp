// Runs qrbtool convert over files whose 24-byte header claims a huge page and whose coded
// data fail after a few rows, and over whole white pages recognised by Tesseract, and
// prints the peak memory (maximum resident set) of each run: what a few bytes can make
// qrbtool take, and what --max-pixels and --memory-budget (which counts OCR's copy of a
// page) leave of it.
//
//   qrbtool_memory_bench [SCRATCH_FOLDER]

#include <cstdint>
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

// A header claiming `side` x `side` pixels, then 161 bytes that decode a few rows.
void writeClaim(const fs::path& path, std::uint16_t side, unsigned seed)
{
    std::vector<std::uint8_t> file{'V', 'E', 'S', 'K', 'B', 'O', 'M', 'B', 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        file.push_back(static_cast<std::uint8_t>(side & 0xFF));
        file.push_back(static_cast<std::uint8_t>(side >> 8));
    }
    file.insert(file.end(), {1, 0, 0, 0});  // orientation byte, flags, ModeWord 0
    for (std::size_t i = 0; i < 161; ++i) {
        file.push_back(static_cast<std::uint8_t>((i * 151 + seed * 17) ^ (i >> 2)));
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

// A white page of `side` x `side` pixels as a P4 PBM, made a QRB file by qrbtool encode.
void writeWhitePage(const fs::path& folder, const std::string& name, unsigned side)
{
    const fs::path pbm = folder / (name + ".pbm");
    {
        std::ofstream out(pbm, std::ios::binary);
        out << "P4\n" << side << " " << side << "\n";
        const std::string row((side + 7) / 8, '\0');
        for (unsigned y = 0; y < side; ++y) {
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
    const std::string command = std::string(QRBTOOL) + " encode '" + pbm.string() + "' '" +
                                (folder / (name + ".qrb")).string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "qrbtool encode failed for %s\n", pbm.c_str());
        std::exit(1);
    }
    fs::remove(pbm);
}

struct Run {
    int status = -1;
    long peakKib = 0;
};

Run runQuietly(std::vector<std::string> args)
{
    args.insert(args.begin(), QRBTOOL);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path scratch = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "qrbtool-memory-bench";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const std::string one = (scratch / "bomb.qrb").string();
    writeClaim(one, 65535, 0);
    std::vector<std::string> eight;
    for (unsigned i = 0; i < 8; ++i) {
        eight.push_back((scratch / ("bomb-" + std::to_string(i) + ".qrb")).string());
        writeClaim(eight.back(), 65535, i);
    }
    std::vector<std::string> white;
    for (unsigned i = 0; i < 8; ++i) {
        writeWhitePage(scratch, "white-" + std::to_string(i), 16000);
        white.push_back((scratch / ("white-" + std::to_string(i) + ".qrb")).string());
    }
    const std::string out = (scratch / "out.png").string();
    const std::string outdir = (scratch / "out").string();
    auto batch = [&](std::vector<std::string> options) {
        std::vector<std::string> args{"convert", "--outdir", outdir, "-j", "8"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), eight.begin(), eight.end());
        return args;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"1 file, 65535 x 65535 claimed, defaults", {"convert", one, "-o", out}},
        {"1 file, --max-pixels 0 (no limit)", {"convert", one, "-o", out, "--max-pixels", "0"}},
        {"1 file, --max-pixels 0 --keep-partial", {"convert", one, "-o", out, "--max-pixels", "0", "--keep-partial"}},
        {"8 files -j 8, defaults", batch({})},
        {"8 files -j 8, --max-pixels 0 --memory-budget 1024G (no budget)", batch({"--max-pixels", "0", "--memory-budget", "1024G"})},
        {"8 files -j 8, --max-pixels 0 --memory-budget 2G", batch({"--max-pixels", "0", "--memory-budget", "2G"})},
    };
    auto recognised = [&](std::vector<std::string> options) {
        std::vector<std::string> args{"convert", "--outdir", outdir, "-j", "6", "-f", "pdf", "--ocr", "eng"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), white.begin(), white.end());
        return Case{"", args};
    };
    const Case ocrCases[] = {
        {"8 white 256 Mpx pages -j 6 --ocr eng, --memory-budget 1024G (no budget)",
         recognised({"--memory-budget", "1024G"}).args},
        {"8 white 256 Mpx pages -j 6 --ocr eng, --memory-budget 1G", recognised({"--memory-budget", "1G"}).args},
    };
    std::printf("| run | exit status | peak memory (MB) |\n|---|---:|---:|\n");
    for (const auto& c : cases) {
        fs::remove_all(outdir);
        const Run run = runQuietly(c.args);
        std::printf("| %s | %d | %.1f |\n", c.what, run.status, double(run.peakKib) * 1024.0 / 1e6);
        std::fflush(stdout);
    }
    for (const auto& c : ocrCases) {
        fs::remove_all(outdir);
        const Run run = runQuietly(c.args);
        std::printf("| %s | %d | %.1f |\n", c.what, run.status, double(run.peakKib) * 1024.0 / 1e6);
        std::fflush(stdout);
    }
    fs::remove_all(scratch);
    return 0;
}
