#include "commands/bench_command.hpp"

#include "commands/bench_timing.hpp"
#include "cli/command_line.hpp"
#include "qrbconv/numbers.hpp"
#include "cli/help_text.hpp"
#include "cli/operand_files.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/pixel_limit.hpp"
#include "qrbconv/qrb_input.hpp"

#include "qrb/decode.hpp"
#include "qrb/limits.hpp"

#include <array>
#include <cstdio>
#include <optional>

namespace qrbtool {

namespace {

constexpr double kSecondsPerFile = 1.0;

struct BenchOptions {
    std::size_t repeat = 0;  // 0: about kSecondsPerFile per file
    std::uint64_t maxPixels = kDefaultMaxPixels;
    std::vector<std::string> files;
    bool help = false;
};

Result<BenchOptions> parseBenchOptions(std::span<const std::string> args)
{
    auto parsed = splitArguments(args, optionRules(Command::Bench));
    if (!parsed.ok()) {
        return parsed.failure();
    }
    BenchOptions options;
    options.help = parsed.value().help;
    for (const auto& [name, value] : parsed.value().options) {
        if (name == "max-pixels") {
            const auto pixels = parseUnsigned(value, 0, std::uint64_t{qrb::kMaxSide} * qrb::kMaxSide);
            if (!pixels) {
                return badValue(name, value, "a number of pixels (0 for no limit)");
            }
            options.maxPixels = *pixels;
            continue;
        }
        const auto repeat = parseUnsigned(value, 1, 1000000);
        if (!repeat) {
            return badValue(name, value, "a number of runs from 1 to 1,000,000");
        }
        options.repeat = static_cast<std::size_t>(*repeat);
    }
    options.files = parsed.value().operands;
    if (options.files.empty() && !options.help) {
        return usage("no file given");
    }
    return options;
}

} // namespace

ExitStatus runBench(std::span<const std::string> args)
{
    auto parsed = parseBenchOptions(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "qrbtool bench: %s\n(qrbtool bench --help shows the options)\n",
                     parsed.failure().message().c_str());
        return ExitStatus::Usage;
    }
    const BenchOptions& options = parsed.value();
    if (options.help) {
        std::fputs(helpText(Command::Bench).c_str(), stdout);
        return ExitStatus::Ok;
    }
    std::optional<ExitStatus> first;
    std::size_t files = 0;
    double megapixels = 0;
    double bestMs = 0;
    double medianMs = 0;
    // Folders give their QRB files, as convert walks them.
    const OperandFiles found = operandFiles(options.files);
    for (const auto& failure : found.unreadable) {
        std::fprintf(stderr, "qrbtool: %s\n", failure.message().c_str());
        first = first.value_or(exitStatusOf(failure.kind));
    }
    for (const auto& path : found.files) {
        auto file = readQrbFile(path);
        if (!file.ok()) {
            std::fprintf(stderr, "qrbtool: %s\n", file.failure().message().c_str());
            first = first.value_or(exitStatusOf(file.failure().kind));
            continue;
        }
        const std::string name = inputName(path);
        const qrb::FileInfo& info = file.value().info;
        if (auto refused = refuseOverPixelLimit(info, options.maxPixels, name)) {
            std::fprintf(stderr, "qrbtool: %s\n", refused->message().c_str());
            first = first.value_or(exitStatusOf(refused->kind));
            continue;
        }
        // One decode before timing: it checks the file and sizes the image once.
        qrb::Bitmap image;
        const qrb::DecodeResult check = qrb::decode(file.value().bytes, image);
        if (!check.complete()) {
            std::fprintf(stderr, "qrbtool: %s: %s; not timed\n", name.c_str(),
                         damageText(check, info.codedBytes).c_str());
            first = first.value_or(exitStatusOf(kindOf(check.status)));
            continue;
        }
        const Timings timings = timeDecodes(file.value().bytes, image, options.repeat, kSecondsPerFile);
        const double mpx = double(info.width) * double(info.height) / 1e6;
        const double rate = timings.bestMs > 0 ? mpx / (timings.bestMs / 1000.0) : 0.0;
        std::printf("%s: %u x %u, %.3f Mpx, %zu runs, best %.3f ms, median %.3f ms, %.1f Mpx/s\n", name.c_str(),
                    info.width, info.height, mpx, timings.runs, timings.bestMs, timings.medianMs, rate);
        std::fflush(stdout);
        ++files;
        megapixels += mpx;
        bestMs += timings.bestMs;
        medianMs += timings.medianMs;
    }
    std::printf("total: %zu files, %.3f Mpx, best %.3f ms, median %.3f ms\n", files, megapixels, bestMs, medianMs);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "qrbtool: standard output: cannot write\n");
        return ExitStatus::CannotWrite;
    }
    return first.value_or(ExitStatus::Ok);
}

} // namespace qrbtool
