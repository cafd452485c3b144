#include "convert_command.hpp"

#include "batch.hpp"
#include "convert_options.hpp"
#include "help_text.hpp"
#include "input_file.hpp"
#include "output_file.hpp"
#include "pbm_format.hpp"
#include "png_format.hpp"
#include "qrb_input.hpp"
#include "system_error_text.hpp"
#include "tiff_format.hpp"

#include "qrb/decode.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qrbtool {

namespace {

Result<std::vector<std::uint8_t>> writeImage(ImageFormat format, const CodedPage& page)
{
    switch (format) {
    case ImageFormat::Png:
        return writePng(page);
    case ImageFormat::Tiff:
        return writeTiff(page);
    case ImageFormat::Pbm:
        return writePbm(page);
    }
    return Failure{ExitStatus::Internal, "unknown format"};
}

Outcome convertOne(const ConvertJob& job, const ConvertOptions& options)
{
    auto file = readQrbFile(job.input);
    if (!file.ok()) {
        return file.failure();
    }
    const std::string name = inputName(job.input);
    const qrb::FileInfo& info = file.value().info;
    if (info.width == 0 || info.height == 0) {
        return Failure{ExitStatus::Refused, name + ": empty image (" + std::to_string(info.width) + " x " +
                                                std::to_string(info.height) + " pixels), nothing to convert"};
    }
    qrb::Bitmap pixels;
    const qrb::DecodeResult decoded = qrb::decode(file.value().bytes, pixels);
    if (decoded.status == qrb::DecodeStatus::NoMemory) {
        return Failure{ExitStatus::Internal, name + ": out of memory"};
    }
    const bool complete = decoded.complete();
    if (!complete && !options.keepPartial) {
        return Failure{statusOf(decoded.status),
                       name + ": " + damageText(decoded) + "; nothing written (--keep-partial keeps them)"};
    }
    // Only the coded data can have ended early; the file was recognised.
    auto image = writeImage(options.format, {pixels, info.oneIsBlack, info.orientation});
    if (!image.ok()) {
        return Failure{image.failure().status, name + ": " + image.failure().message};
    }
    if (auto failed = writeOutput(job.output, image.value())) {
        return failed;
    }
    if (!complete) {
        return Failure{statusOf(decoded.status), name + ": " + damageText(decoded) + "; the recovered rows written to " +
                                                     outputName(job.output)};
    }
    return std::nullopt;
}

} // namespace

ExitStatus runConvert(std::span<const std::string> args)
{
    auto parsed = parseConvertOptions(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "qrbtool convert: %s\n(qrbtool convert --help shows the options)\n",
                     parsed.failure().message.c_str());
        return ExitStatus::Usage;
    }
    const ConvertOptions& options = parsed.value();
    if (options.help) {
        std::fputs(helpText(Command::Convert).c_str(), stdout);
        return ExitStatus::Ok;
    }
    if (!options.outdir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.outdir, error);
        if (error) {
            std::fprintf(stderr, "qrbtool: %s: cannot make the folder: %s\n", options.outdir.c_str(),
                         systemErrorText(error.value()).c_str());
            return ExitStatus::CannotWrite;
        }
    }
    const std::size_t count = options.jobs.size();
    Console console(count, count > 1);
    const BatchOutcome batch = runBatch(count, options.threads, console,
                                        [&](std::size_t i) { return convertOne(options.jobs[i], options); });
    if (count > 1) {
        if (batch.failed > 0) {
            console.report(std::to_string(batch.failed) + " of " + std::to_string(count) + " files failed");
        } else {
            console.report(std::to_string(count) + " files converted");
        }
    }
    return batch.status;
}

} // namespace qrbtool
