#include "convert_options.hpp"

#include "batch.hpp"
#include "command_line.hpp"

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
};

Failure usage(std::string message) { return {ExitStatus::Usage, std::move(message)}; }

// The output in `outdir` for `input`: its base name with the format's extension.
std::string outputInFolder(const std::string& outdir, const std::string& input, ImageFormat format)
{
    fs::path name = fs::path(input).filename();
    name.replace_extension(extensionOf(format));
    return (fs::path(outdir) / name).string();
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
        }
    }
    if (options.help) {
        return options;
    }
    const auto& inputs = parsed.value().operands;
    if (inputs.empty()) {
        return usage("no input given");
    }
    if (output.has_value() == outdir.has_value()) {
        return usage("give either -o OUT (one input) or --outdir DIR");
    }
    if (output) {
        if (!format) {
            format = *output == "-" ? std::optional(ImageFormat::Pbm) : formatOfPath(*output);
        }
        if (!format) {
            return usage("cannot tell the format from " + *output + ": give --format png, tiff, pbm or pdf");
        }
        options.format = *format;
        // Several inputs to one output make a document: a page each, in command-line order.
        if (inputs.size() > 1) {
            if (*format != ImageFormat::Pdf && *format != ImageFormat::Tiff) {
                return usage(std::string(nameOf(*format)) + " holds one page: -o takes one input; use --outdir DIR for " +
                             std::to_string(inputs.size()) + ", or a PDF or TIFF output for one document");
            }
            options.document = true;
        }
        for (const auto& input : inputs) {
            options.jobs.push_back({input, *output});
        }
        return options;
    }
    options.format = format.value_or(ImageFormat::Png);
    options.outdir = *outdir;
    std::map<std::string, std::string> claimed;  // output -> the input that writes it
    for (const auto& input : inputs) {
        if (input == "-") {
            return usage("standard input has no name to use in --outdir; convert it with -o OUT");
        }
        const std::string out = outputInFolder(*outdir, input, options.format);
        if (const auto [at, fresh] = claimed.emplace(out, input); !fresh) {
            return usage(at->second + " and " + input + " would both be written to " + out);
        }
        options.jobs.push_back({input, out});
    }
    return options;
}

} // namespace qrbtool
