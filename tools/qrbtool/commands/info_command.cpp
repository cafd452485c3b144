#include "commands/info_command.hpp"

#include "cli/command_line.hpp"
#include "cli/help_text.hpp"
#include "qrbconv/input_file.hpp"
#include "cli/json_text.hpp"
#include "cli/operand_files.hpp"
#include "qrbconv/qrb_input.hpp"
#include "qrbconv/sha256.hpp"

#include "qrb/info.hpp"

#include <array>
#include <cstdio>
#include <optional>

namespace qrbtool {

namespace {

struct InfoOptions {
    bool json = false;
    std::vector<std::string> files;
};

std::string polarityText(bool oneIsBlack) { return oneIsBlack ? "1 is black" : "0 is black"; }

std::string describeLine(const std::string& name, const qrb::FileInfo& info)
{
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%.4f", info.bitsPerPixel());
    return name + ": QRB image, " + std::to_string(info.width) + " x " + std::to_string(info.height) +
           ", orientation " + std::to_string(info.orientation) + " (" +
           qrb::orientationText(info.orientation) + "), " + polarityText(info.oneIsBlack) +
           ", ModeWord " + std::to_string(info.modeWord) +
           (info.synthesisFlags ? " (synthesis flags)" : " (no synthesis flags)") + ", " +
           (info.narrowRuns ? "narrow" : "wide") + " run chunks, " + std::to_string(info.codedBytes) +
           " coded bytes, " + numbers + " bits per pixel";
}

// The name as JSON text; a name that is not UTF-8 also comes as its exact bytes in hex.
JsonObject namedObject(const std::string& name)
{
    JsonObject object;
    object.field("file", name);
    if (!isUtf8(name)) {
        object.field("fileHex", hexOf(name));
    }
    return object;
}

std::string describeJson(const std::string& name, const qrb::FileInfo& info, const std::string& sha256)
{
    return namedObject(name)
        .field("qrb", true)
        .field("width", std::uint64_t{info.width})
        .field("height", std::uint64_t{info.height})
        .field("orientation", std::uint64_t{info.orientation})
        .field("polarity", info.oneIsBlack ? "black-is-1" : "black-is-0")
        .field("modeWord", std::uint64_t{info.modeWord})
        .field("synthesisFlags", info.synthesisFlags)
        .field("runChunks", info.narrowRuns ? "narrow" : "wide")
        .field("fileBytes", info.fileBytes)
        .field("codedBytes", info.codedBytes)
        .number("bitsPerPixel", info.bitsPerPixel(), 6)
        .field("sha256", sha256)
        .text();
}

// `sha256` is empty for a file that could not be read.
std::string failureJson(const std::string& name, const std::string& error, const std::string& sha256 = "")
{
    JsonObject object = namedObject(name);
    object.field("qrb", false).field("error", error);
    if (!sha256.empty()) {
        object.field("sha256", sha256);
    }
    return object.text();
}

} // namespace

ExitStatus runInfo(std::span<const std::string> args)
{
    auto parsed = splitArguments(args, optionRules(Command::Info));
    if (!parsed.ok()) {
        std::fprintf(stderr, "qrbtool info: %s\n%s", parsed.failure().message().c_str(), helpText(Command::Info).c_str());
        return ExitStatus::Usage;
    }
    if (parsed.value().help) {
        std::fputs(helpText(Command::Info).c_str(), stdout);
        return ExitStatus::Ok;
    }
    InfoOptions options;
    options.json = !parsed.value().options.empty();
    options.files = parsed.value().operands;
    if (options.files.empty()) {
        std::fprintf(stderr, "qrbtool info: no file given\n%s", helpText(Command::Info).c_str());
        return ExitStatus::Usage;
    }

    std::optional<ExitStatus> first;
    // Folders give their QRB files, as convert walks them.
    const OperandFiles found = operandFiles(options.files);
    for (const auto& failure : found.unreadable) {
        std::fprintf(stderr, "qrbtool: %s\n", failure.message().c_str());
        first = first.value_or(exitStatusOf(failure.kind));
    }
    for (std::size_t i = 0; i < found.files.size(); ++i) {
        const std::string& path = found.files[i];
        const std::string name = inputName(path);
        auto bytes = readQrbInput(path, found.found[i]);
        if (!bytes.ok()) {
            // A file that cannot be read is an error, not an answer: standard error.
            std::fprintf(stderr, "qrbtool: %s\n", bytes.failure().message().c_str());
            if (options.json) {
                std::puts(failureJson(name, bytes.failure().reason).c_str());
            }
            first = first.value_or(ExitStatus::CannotRead);
            continue;
        }
        const auto info = qrb::describe(bytes.value());
        if (!info) {
            // That the file is not QRB is the answer to the question: standard output.
            // Classified as convert and verify classify it: a page cut short is damaged.
            const Failure failure = notQrbFailure(name, bytes.value(), found.found[i]);
            const std::string& text = failure.reason;
            std::puts((options.json ? failureJson(name, text, sha256Hex(bytes.value())) : name + ": " + text).c_str());
            first = first.value_or(exitStatusOf(failure.kind));
            continue;
        }
        const std::string line = options.json ? describeJson(name, *info, sha256Hex(bytes.value()))
                                              : describeLine(name, *info);
        std::puts(line.c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "qrbtool: standard output: cannot write\n");
        return ExitStatus::CannotWrite;
    }
    return first.value_or(ExitStatus::Ok);
}

} // namespace qrbtool
