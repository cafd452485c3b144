#include "commands/convert_command.hpp"

#include "cli/console.hpp"
#include "cli/convert_options.hpp"
#include "cli/help_text.hpp"

#include <cstdio>

namespace qrbtool {

namespace {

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
    if (parsed.value().help) {
        std::fputs(helpText(Command::Convert).c_str(), stdout);
        return ExitStatus::Ok;
    }
    ConvertJob job(std::move(parsed.value().job));
    if (auto refused = job.plan()) {
        return reportRefusal(*refused);
    }
    Console console;
    ThreadExecutor executor(job.settings().threads);
    auto report = job.run(console, executor);
    if (!report.ok()) {
        const Failure& failure = report.failure();
        std::fprintf(stderr, "%s: %s\n", failure.kind == ErrorKind::Invalid ? "qrbtool convert" : "qrbtool",
                     failure.message().c_str());
        return exitStatusOf(failure.kind);
    }
    if (report.value().worst) {
        return exitStatusOf(*report.value().worst);
    }
    return report.value().suspectFails ? ExitStatus::Suspect : ExitStatus::Ok;
}

} // namespace qrbtool
