#include "commands/convert_command.hpp"

#include "cli/batch.hpp"
#include "cli/convert_options.hpp"
#include "cli/help_text.hpp"
#include "qrbconv/bag.hpp"
#include "qrbconv/document.hpp"
#include "qrbconv/file_convert.hpp"
#include "qrbconv/memory_budget.hpp"
#include "qrbconv/output_folders.hpp"
#include "qrbconv/plan.hpp"
#include "qrbconv/same_file.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/sha256.hpp"
#include "qrb/version.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

namespace qrbtool {

namespace {

struct ConvertRun {
    FileSettings settings;
    Console& console;
    std::atomic<std::size_t> skipped{0};
    std::atomic<std::size_t> suspect{0};
    // With --bag, each file's source SHA-256, by the plan's index.
    std::vector<std::string> sourceSha256;
};

Outcome convertOne(std::size_t index, const PlannedFile& file, ConvertRun& run)
{
    FileConversion done = convertFile(file, run.settings);
    if (done.skipped) {
        ++run.skipped;
    }
    if (done.suspect) {
        ++run.suspect;
        run.console.report(file.input + ": suspect: decoded whole, but " + std::to_string(*done.codedBytesUnread) +
                           " bytes of coded data were left unread after its last row (damage that still decodes); " +
                           "written to " + file.output);
    }
    if (!run.sourceSha256.empty()) {
        run.sourceSha256[index] = std::move(done.sourceSha256);
    }
    return std::move(done.failure);
}

std::string filesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

std::string summaryOf(const BatchOutcome& batch, std::size_t count, const ConvertRun& run, const Plan& plan,
                      bool verbose)
{
    const auto& notQrb = plan.notQrbSkipped;
    const std::size_t skipped = run.skipped;
    std::string text = batch.failed > 0 ? std::to_string(batch.failed) + " of " + filesText(count) + " failed"
                                        : filesText(count - skipped) + " converted";
    if (skipped > 0) {
        text += ", " + std::to_string(skipped) + " skipped as already converted";
    }
    if (run.suspect > 0) {
        text += ", " + std::to_string(run.suspect.load()) + " suspect";
    }
    if (const std::size_t folders = plan.unreadableFolders.size(); folders > 0) {
        text += ", " + std::to_string(folders) + (folders == 1 ? " folder" : " folders") + " could not be read";
    }
    if (!notQrb.empty()) {
        text += ", " + std::to_string(notQrb.size()) + " in the folders skipped as not QRB";
        if (verbose) {
            text += ":";
            for (const auto& file : notQrb) {
                text += "\n  " + file;
            }
        }
    }
    return text;
}

// The bag's tag files over what its data/ holds: the sources of the outputs there, those
// kept from an earlier run included.
Outcome finishBag(const std::string& bag, const Plan& plan, std::vector<std::string>& sourceSha256,
                  std::size_t converted, std::size_t failed)
{
    std::vector<BagSource> sources;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const PlannedFile& file = plan.files[i];
        std::error_code error;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file.output, error))) {
            continue;
        }
        if (sourceSha256[i].empty()) {
            auto bytes = readInput(file.input);
            if (!bytes.ok()) {
                continue;
            }
            sourceSha256[i] = sha256Hex(bytes.value());
        }
        sources.push_back({file.input, sourceSha256[i],
                           std::filesystem::path(file.output).lexically_relative(bag).generic_string()});
    }
    return writeBagTags(bag, sources, {std::string("qrbtool ") + qrb::kVersion, "", converted, failed});
}

// The failure of a request, before anything is done: a wrong command line with the hint
// to the options, anything else plainly.
ExitStatus reportRefusal(const Failure& failure)
{
    if (failure.kind == ErrorKind::Invalid) {
        std::fprintf(stderr, "qrbtool convert: %s\n(qrbtool convert --help shows the options)\n",
                     failure.message().c_str());
    } else {
        std::fprintf(stderr, "qrbtool: %s\n", failure.message().c_str());
    }
    return exitStatusOf(failure.kind);
}

} // namespace

ExitStatus runConvert(std::span<const std::string> args)
{
    auto parsed = parseConvertOptions(args);
    if (!parsed.ok()) {
        return reportRefusal(parsed.failure());
    }
    const ConvertOptions& options = parsed.value();
    if (options.help) {
        std::fputs(helpText(Command::Convert).c_str(), stdout);
        return ExitStatus::Ok;
    }
    auto planned = makePlan(options.request);
    if (!planned.ok()) {
        return reportRefusal(planned.failure());
    }
    Plan& plan = planned.value();
    if (options.bag) {
        // No link below the bag is followed, data/ itself included.
        for (auto& file : plan.files) {
            file.within = options.bagFolder;
        }
    }
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    for (const auto& file : plan.files) {
        inputs.push_back(file.input);
        outputs.push_back(file.output);
    }
    if (auto refused = refuseOutputsOverInputs(inputs, outputs)) {
        std::fprintf(stderr, "qrbtool convert: %s\n", refused->message().c_str());
        return exitStatusOf(refused->kind);
    }
    if (!options.pdf.ocrLanguage.empty()) {
        if (auto refused = checkOcrLanguages(options.pdf.ocrLanguage)) {
            std::fprintf(stderr, "qrbtool convert: %s\n", refused->message().c_str());
            return exitStatusOf(refused->kind);
        }
    }
    if (auto failed = prepareOutputFolders(plan.outdir, outputs)) {
        std::fprintf(stderr, "qrbtool: %s\n", failed->message().c_str());
        return exitStatusOf(failed->kind);
    }
    const std::size_t count = plan.files.size();
    const bool many = count > 1 || plan.fromFolders;
    Console console(count, many);
    const PageOptions page = pageOptionsOf(options, plan.format);
    if (plan.document) {
        const auto failed = convertDocument({std::move(inputs), plan.files.front().output, page, options.threads}, console);
        return failed ? exitStatusOf(*failed) : ExitStatus::Ok;
    }
    MemoryBudget budget(options.memoryBudget > 0 ? options.memoryBudget : defaultMemoryBudget());
    ConvertRun run{{page, options.skipExisting, &budget}, console, {}, {}, {}};
    if (options.bag) {
        run.settings.hashSource = true;
        run.sourceSha256.resize(count);
    }
    for (const auto& unreadable : plan.unreadableFolders) {
        console.report(unreadable.message());
    }
    BatchOutcome batch = runBatch(count, options.threads, console,
                                  [&](std::size_t i) { return convertOne(i, plan.files[i], run); });
    if (!plan.unreadableFolders.empty()) {
        if (batch.status == ExitStatus::Ok) {
            batch.status = exitStatusOf(plan.unreadableFolders.front().kind);
        }
    }
    if (many || run.skipped > 0 || run.suspect > 0) {
        console.report(summaryOf(batch, count, run, plan, options.verbose));
    }
    ExitStatus status = batch.status;
    if (options.bag) {
        if (auto failed = finishBag(options.bagFolder, plan, run.sourceSha256, count - batch.failed, batch.failed)) {
            console.report(failed->message());
            if (status == ExitStatus::Ok) {
                status = exitStatusOf(failed->kind);
            }
        }
    }
    if (status == ExitStatus::Ok && options.strict && run.suspect > 0) {
        status = ExitStatus::Suspect;
    }
    return status;
}

} // namespace qrbtool
