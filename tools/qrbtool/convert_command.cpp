#include "convert_command.hpp"

#include "batch.hpp"
#include "convert_options.hpp"
#include "document_convert.hpp"
#include "existing_output.hpp"
#include "help_text.hpp"
#include "input_file.hpp"
#include "memory_budget.hpp"
#include "output_file.hpp"
#include "output_folders.hpp"
#include "page_convert.hpp"
#include "pixel_limit.hpp"
#include "same_file.hpp"

#include "qrb/info.hpp"

#include <atomic>
#include <cstdio>

namespace qrbtool {

namespace {

struct ConvertRun {
    const ConvertOptions& options;
    MemoryBudget budget;
    std::atomic<std::size_t> skipped{0};
};

Outcome convertOne(const ConvertJob& job, ConvertRun& run)
{
    const ConvertOptions& options = run.options;
    auto file = readInput(job.input);
    if (!file.ok()) {
        return file.failure();
    }
    const std::string name = inputName(job.input);
    // What the header claims is checked before a pixel is allocated.
    const qrb::Description described = qrb::describe(file.value());
    std::uint64_t claim = 0;
    if (described) {
        if (auto refused = refuseOverPixelLimit(*described, options.maxPixels, name)) {
            return refused;
        }
        if (options.skipExisting && isWholeOutput(job.output, options.format, *described)) {
            ++run.skipped;
            return std::nullopt;
        }
        // The bitmap and the writer's copy of it.
        claim = 2 * bitmapBytes(*described);
    }
    const BudgetClaim held(run.budget, claim);
    auto page = convertPage(file.value(), name, pageOptionsOf(options));
    if (!page.ok()) {
        return page.failure();
    }
    if (auto failed = writeOutput(job.output, page.value().image)) {
        return failed;
    }
    if (const Outcome& damage = page.value().damage) {
        return Failure{damage->status, damage->message + "; the recovered rows written to " + outputName(job.output)};
    }
    return std::nullopt;
}

std::string filesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

std::string summaryOf(const BatchOutcome& batch, std::size_t count, std::size_t skipped, std::size_t notQrb)
{
    std::string text = batch.failed > 0 ? std::to_string(batch.failed) + " of " + filesText(count) + " failed"
                                        : filesText(count - skipped) + " converted";
    if (skipped > 0) {
        text += ", " + std::to_string(skipped) + " skipped as already converted";
    }
    if (notQrb > 0) {
        text += ", " + std::to_string(notQrb) + " in the folders skipped as not QRB";
    }
    return text;
}

} // namespace

ExitStatus runConvert(std::span<const std::string> args)
{
    auto parsed = parseConvertOptions(args);
    if (!parsed.ok()) {
        const Failure& failure = parsed.failure();
        if (failure.status == ExitStatus::Usage) {
            std::fprintf(stderr, "qrbtool convert: %s\n(qrbtool convert --help shows the options)\n",
                         failure.message.c_str());
        } else {
            std::fprintf(stderr, "qrbtool: %s\n", failure.message.c_str());
        }
        return failure.status;
    }
    const ConvertOptions& options = parsed.value();
    if (options.help) {
        std::fputs(helpText(Command::Convert).c_str(), stdout);
        return ExitStatus::Ok;
    }
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    for (const auto& job : options.jobs) {
        inputs.push_back(job.input);
        outputs.push_back(job.output);
    }
    if (auto refused = refuseOutputsOverInputs(inputs, outputs)) {
        std::fprintf(stderr, "qrbtool convert: %s\n", refused->message.c_str());
        return refused->status;
    }
    if (auto failed = prepareOutputFolders(options.outdir, outputs)) {
        std::fprintf(stderr, "qrbtool: %s\n", failed->message.c_str());
        return failed->status;
    }
    const std::size_t count = options.jobs.size();
    const bool many = count > 1 || options.fromFolders;
    Console console(count, many);
    if (options.document) {
        return convertDocument(options, console);
    }
    ConvertRun run{options, MemoryBudget(options.memoryBudget > 0 ? options.memoryBudget : defaultMemoryBudget())};
    const BatchOutcome batch =
        runBatch(count, options.threads, console, [&](std::size_t i) { return convertOne(options.jobs[i], run); });
    if (many || run.skipped > 0) {
        console.report(summaryOf(batch, count, run.skipped, options.notQrbSkipped));
    }
    return batch.status;
}

} // namespace qrbtool
