#include "convert_command.hpp"

#include "batch.hpp"
#include "convert_options.hpp"
#include "document_convert.hpp"
#include "help_text.hpp"
#include "input_file.hpp"
#include "output_file.hpp"
#include "page_convert.hpp"
#include "system_error_text.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qrbtool {

namespace {

Outcome convertOne(const ConvertJob& job, const ConvertOptions& options)
{
    auto file = readInput(job.input);
    if (!file.ok()) {
        return file.failure();
    }
    PageOptions pageOptions;
    pageOptions.format = options.format;
    pageOptions.keepPartial = options.keepPartial;
    pageOptions.codedOrder = options.codedOrder;
    pageOptions.dpi = options.dpi;
    pageOptions.title = options.title;
    auto page = convertPage(file.value(), inputName(job.input), pageOptions);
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
    if (options.document) {
        return convertDocument(options, console);
    }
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
