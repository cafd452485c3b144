// qrbtool: describe QRB files, convert them to PNG, TIFF or PBM, encode images as QRB,
// time decoding and verify files. Every command reports through its exit status
// (cli/exit_status.hpp).

#include "commands/bench_command.hpp"
#include "commands/convert_command.hpp"
#include "commands/encode_command.hpp"
#include "cli/exit_status.hpp"
#include "cli/help_text.hpp"
#include "commands/info_command.hpp"
#include "commands/verify_command.hpp"
#include "qrbconv/termination_hold.hpp"

#include "qrb/version.hpp"
#include "qrbconv/versions.hpp"

#include <csignal>
#include <cstdio>
#include <exception>
#include <malloc.h>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace qrbtool;

void printVersion()
{
    std::printf("qrbtool %s (libqrb %s, %s)\n", qrb::kVersion, qrb::kVersion, dependencyVersions().c_str());
}

ExitStatus helpFor(const std::string& command)
{
    const std::pair<const char*, Command> commands[] = {
        {"info", Command::Info}, {"convert", Command::Convert}, {"encode", Command::Encode}, {"bench", Command::Bench},
        {"verify", Command::Verify}};
    for (const auto& [name, id] : commands) {
        if (command == name) {
            std::fputs(helpText(id).c_str(), stdout);
            return ExitStatus::Ok;
        }
    }
    std::fprintf(stderr, "qrbtool: no command '%s'\n%s", command.c_str(), helpText(Command::Overview).c_str());
    return ExitStatus::Usage;
}

ExitStatus run(const std::vector<std::string>& args)
{
    if (args.empty()) {
        std::fputs(helpText(Command::Overview).c_str(), stderr);
        return ExitStatus::Usage;
    }
    const std::string& command = args[0];
    const std::span<const std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h") {
        std::fputs(helpText(Command::Overview).c_str(), stdout);
        return ExitStatus::Ok;
    }
    if (command == "help") {
        if (rest.empty()) {
            std::fputs(helpText(Command::Overview).c_str(), stdout);
            return ExitStatus::Ok;
        }
        return helpFor(rest[0]);
    }
    if (command == "--version" || command == "-V") {
        printVersion();
        return ExitStatus::Ok;
    }
    if (command == "info") {
        return runInfo(rest);
    }
    if (command == "convert") {
        return runConvert(rest);
    }
    if (command == "encode") {
        return runEncode(rest);
    }
    if (command == "bench") {
        return runBench(rest);
    }
    if (command == "verify") {
        return runVerify(rest);
    }
    std::fprintf(stderr, "qrbtool: no command '%s' (qrbtool --help lists them)\n", command.c_str());
    return ExitStatus::Usage;
}

} // namespace

int main(int argc, char** argv)
{
    // A closed pipe on standard output is an error to report, not a reason to die silently.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor is a file-size limit: the write past it then fails (EFBIG) and is reported.
    std::signal(SIGXFSZ, SIG_IGN);
    holdTerminationWhileNaming();
    // A document takes and frees a few MB for every page; without some slack glibc hands
    // that back to the system each time and takes it again, and zeroing the fresh pages
    // costs more time than coding them.
    mallopt(M_TOP_PAD, 16 << 20);
    try {
        return exitCode(run(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const std::bad_alloc&) {
        std::fputs("qrbtool: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qrbtool: internal error: %s\n", error.what());
    } catch (...) {
        std::fputs("qrbtool: internal error\n", stderr);
    }
    return exitCode(ExitStatus::Internal);
}
