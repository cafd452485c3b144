#include "commands/convert_command.hpp"

#include "cli/batch.hpp"
#include "cli/convert_options.hpp"
#include "cli/help_text.hpp"
#include "qrbconv/document.hpp"
#include "qrbconv/file_convert.hpp"
#include "qrbconv/memory_budget.hpp"
#include "qrbconv/output_folders.hpp"
#include "qrbconv/plan.hpp"
#include "qrbconv/same_file.hpp"

#include <atomic>
#include <cstdio>

namespace qrbtool {

namespace {

struct ConvertRun {
    FileSettings settings;
    std::atomic<std::size_t> skipped{0};
};

Outcome convertOne(const PlannedFile& file, ConvertRun& run)
{
    FileConversion done = convertFile(file, run.settings);
    if (done.skipped) {
        ++run.skipped;
    }
    return std::move(done.failure);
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

// The failure of a request, before anything is done: a wrong command line with the hint
// to the options, anything else plainly.
ExitStatus reportRefusal(const Failure& failure)
{
    if (failure.kind == ErrorKind::Invalid) {
        std::fprintf(stderr, "qrbtool convert: %s\n(qrbtool convert --help shows the options)\n",
                     failure.message.c_str());
    } else {
        std::fprintf(stderr, "qrbtool: %s\n", failure.message.c_str());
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
    const Plan& plan = planned.value();
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    for (const auto& file : plan.files) {
        inputs.push_back(file.input);
        outputs.push_back(file.output);
    }
    if (auto refused = refuseOutputsOverInputs(inputs, outputs)) {
        std::fprintf(stderr, "qrbtool convert: %s\n", refused->message.c_str());
        return exitStatusOf(refused->kind);
    }
    if (!options.pdf.ocrLanguage.empty()) {
        if (auto refused = checkOcrLanguages(options.pdf.ocrLanguage)) {
            std::fprintf(stderr, "qrbtool convert: %s\n", refused->message.c_str());
            return exitStatusOf(refused->kind);
        }
    }
    if (auto failed = prepareOutputFolders(plan.outdir, outputs)) {
        std::fprintf(stderr, "qrbtool: %s\n", failed->message.c_str());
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
    ConvertRun run{{page, options.skipExisting, &budget}};
    const BatchOutcome batch =
        runBatch(count, options.threads, console, [&](std::size_t i) { return convertOne(plan.files[i], run); });
    if (many || run.skipped > 0) {
        console.report(summaryOf(batch, count, run.skipped, plan.notQrbSkipped));
    }
    return batch.status;
}

} // namespace qrbtool
