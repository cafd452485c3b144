#include "convert_options.hpp"

#include "batch.hpp"
#include "command_line.hpp"
#include "input_walk.hpp"

#include <array>
#include <filesystem>
#include <map>
#include <optional>

namespace qrbtool {

namespace {

namespace fs = std::filesystem;

constexpr std::array kOptions{
    OptionRule{"output", 'o', true},  OptionRule{"outdir", 0, true},        OptionRule{"format", 'f', true},
    OptionRule{"jobs", 'j', true},    OptionRule{"keep-partial", 0, false},
    OptionRule{"coded-order", 0, false}, OptionRule{"dpi", 0, true},   OptionRule{"title", 0, true},
    OptionRule{"skip-existing", 0, false}, OptionRule{"max-pixels", 0, true}, OptionRule{"memory-budget", 0, true},
};

Failure usage(std::string message) { return {ExitStatus::Usage, std::move(message)}; }

// The output in `outdir` for an input: its path below its folder (or its base name) with
// the format's extension.
std::string outputInFolder(const std::string& outdir, const InputFile& input, ImageFormat format)
{
    fs::path name = input.relative;
    name.replace_extension(extensionOf(format));
    return (fs::path(outdir) / name).lexically_normal().string();
}

std::string collisionText(const std::string& first, const std::string& second, const std::string& output)
{
    return first + " and " + second + " would both be written to " + output +
           "; convert them in separate runs with different --outdir folders, or rename one";
}

} // namespace

Result<ConvertOptions> parseConvertOptions(std::span<const std::string> args)
{
    auto parsed = splitArguments(args, kOptions);
    if (!parsed.ok()) {
        return parsed.failure();
    }
    ConvertOptions options;
    options.threads = defaultJobs();
    options.help = parsed.value().help;
    std::optional<std::string> output;
    std::optional<std::string> outdir;
    std::optional<ImageFormat> format;
    for (const auto& [name, value] : parsed.value().options) {
        if (name == "output") {
            output = value;
        } else if (name == "outdir") {
            outdir = value;
        } else if (name == "format") {
            format = formatNamed(value);
            if (!format) {
                return badValue(name, value, "a format (png, tiff, pbm or pdf)");
            }
        } else if (name == "jobs") {
            const auto jobs = parseUnsigned(value, 1, 1024);
            if (!jobs) {
                return badValue(name, value, "a number of jobs from 1 to 1024");
            }
            options.threads = static_cast<unsigned>(*jobs);
        } else if (name == "keep-partial") {
            options.keepPartial = true;
        } else if (name == "coded-order") {
            options.codedOrder = true;
        } else if (name == "dpi") {
            const auto dpi = parseUnsigned(value, 1, 100000);
            if (!dpi) {
                return badValue(name, value, "a resolution from 1 to 100000 dots per inch");
            }
            options.dpi = static_cast<std::uint32_t>(*dpi);
        } else if (name == "title") {
            options.title = value;
        } else if (name == "skip-existing") {
            options.skipExisting = true;
        } else if (name == "max-pixels") {
            const auto pixels = parseUnsigned(value, 0, std::uint64_t{65535} * 65535);
            if (!pixels) {
                return badValue(name, value, "a number of pixels (0 for no limit)");
            }
            options.maxPixels = *pixels;
        } else if (name == "memory-budget") {
            const auto bytes = parseByteSize(value);
            if (!bytes) {
                return badValue(name, value, "a size in bytes, such as 4G or 512M");
            }
            options.memoryBudget = *bytes;
        }
    }
    if (options.help) {
        return options;
    }
    const auto& operands = parsed.value().operands;
    if (operands.empty()) {
        return usage("no input given");
    }
    if (output.has_value() == outdir.has_value()) {
        return usage("give either -o OUT (one input) or --outdir DIR");
    }
    auto walked = walkInputs(operands, outdir.value_or(""));
    if (!walked.ok()) {
        return walked.failure();
    }
    const InputList& inputs = walked.value();
    options.notQrbSkipped = inputs.notQrb;
    options.fromFolders = inputs.fromFolders;
    if (inputs.files.empty()) {
        const std::string where = operands.size() == 1 ? operands[0] + ": no QRB file in the folder or below it"
                                                       : "no QRB file in the input folders";
        return Failure{ExitStatus::NotRecognised, where + " (" + std::to_string(inputs.notQrb) + " other files)"};
    }
    if (output) {
        std::error_code error;
        if (*output != "-" && fs::is_directory(*output, error)) {
            return Failure{ExitStatus::CannotWrite,
                           *output + ": cannot write: is a folder (--outdir " + *output + " writes into it)"};
        }
        // With a name that says its format, --format may only agree with it.
        const auto named = formatOfPath(*output);
        if (format && named && *format != *named) {
            return usage("--format " + std::string(nameOf(*format)) + " contradicts the name " + *output +
                         " (" + std::string(nameOf(*named)) + "); name the output " +
                         std::string(extensionOf(*format)) + " or leave --format out");
        }
        if (!format) {
            format = *output == "-" ? std::optional(ImageFormat::Pbm) : named;
        }
        if (!format) {
            return usage("cannot tell the format from " + *output + ": give --format png, tiff, pbm or pdf");
        }
        options.format = *format;
        // Several inputs to one output make a document: a page each, in command-line order.
        if (inputs.files.size() > 1) {
            if (*format != ImageFormat::Pdf && *format != ImageFormat::Tiff) {
                return usage(std::string(nameOf(*format)) + " holds one page: -o takes one input; use --outdir DIR for " +
                             std::to_string(inputs.files.size()) + ", or a PDF or TIFF output for one document");
            }
            options.document = true;
        }
        for (const auto& input : inputs.files) {
            options.jobs.push_back({input.path, *output});
        }
        return options;
    }
    options.format = format.value_or(ImageFormat::Png);
    options.outdir = *outdir;
    std::map<std::string, std::string> claimed;  // output -> the input that writes it
    for (const auto& input : inputs.files) {
        if (input.path == "-") {
            return usage("standard input has no name to use in --outdir; convert it with -o OUT");
        }
        const std::string out = outputInFolder(*outdir, input, options.format);
        if (const auto [at, fresh] = claimed.emplace(out, input.path); !fresh) {
            return usage(collisionText(at->second, input.path, out));
        }
        options.jobs.push_back({input.path, out});
    }
    return options;
}

PageOptions pageOptionsOf(const ConvertOptions& options)
{
    PageOptions page;
    page.format = options.format;
    page.keepPartial = options.keepPartial;
    page.codedOrder = options.codedOrder;
    page.dpi = options.dpi;
    page.title = options.title;
    page.maxPixels = options.maxPixels;
    return page;
}

} // namespace qrbtool
