#include "commands/verify_command.hpp"

#include "cli/command_line.hpp"
#include "cli/help_text.hpp"
#include "cli/json_text.hpp"
#include "cli/operand_files.hpp"
#include "qrbconv/bag_check.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/verify.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <span>

namespace qrbtool {

namespace {

// The status of a run whose worst file had this finding.
ExitStatus statusOf(Finding finding)
{
    switch (finding) {
    case Finding::Ok:
        return ExitStatus::Ok;
    case Finding::Suspect:
        return ExitStatus::Suspect;
    case Finding::Empty:
        return ExitStatus::Refused;
    case Finding::NotQrb:
        return ExitStatus::NotRecognised;
    case Finding::Damaged:
        return ExitStatus::Damaged;
    case Finding::CannotRead:
        break;
    }
    return ExitStatus::CannotRead;
}

std::string jsonOf(const std::string& name, const Verification& verified, bool skipped)
{
    JsonObject object;
    object.field("file", name);
    if (!isUtf8(name)) {
        object.field("fileHex", hexOf(name));
    }
    object.field("status", findingName(verified.finding));
    if (skipped) {
        object.field("skipped", true);
    }
    if (!verified.message.empty()) {
        object.field("message", verified.message.substr(std::min(verified.message.size(), name.size() + 2)));
    }
    if (!verified.sha256.empty()) {
        object.field("sha256", verified.sha256);
    }
    if (verified.info) {
        object.field("width", std::uint64_t{verified.info->width}).field("height", std::uint64_t{verified.info->height});
    }
    if (verified.decoded) {
        object.field("rowsDecoded", std::uint64_t{verified.decoded->rowsDecoded})
            .field("codedBytes", verified.decoded->codedBytes)
            .field("codedBytesUnread", verified.decoded->codedBytesUnread());
    }
    return object.text();
}

// Each operand a bag: a line for each problem, one for each bag, the worst status.
ExitStatus verifyBags(std::span<const std::string> bags)
{
    std::optional<ExitStatus> worst;
    for (const auto& bag : bags) {
        const BagCheck check = checkBag(bag);
        for (const auto& problem : check.problems) {
            std::puts(problem.message().c_str());
            worst = worst.value_or(exitStatusOf(problem.kind));
        }
        std::string line = bag + ": " + std::to_string(check.payloadFiles) + " payload and " +
                           std::to_string(check.tagFiles) + " tag files, " + std::to_string(check.sourcesChecked) +
                           " sources checked";
        if (check.sourcesGone > 0) {
            line += ", " + std::to_string(check.sourcesGone) + " no longer in their folders";
        }
        line += check.problems.empty() ? ": the bag is whole" : ": " + std::to_string(check.problems.size()) + " problems";
        std::puts(line.c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "qrbtool: standard output: cannot write\n");
        return ExitStatus::CannotWrite;
    }
    return worst.value_or(ExitStatus::Ok);
}

} // namespace

ExitStatus runVerify(std::span<const std::string> args)
{
    auto parsed = splitArguments(args, optionRules(Command::Verify));
    if (!parsed.ok()) {
        std::fprintf(stderr, "qrbtool verify: %s\n(qrbtool verify --help shows the options)\n",
                     parsed.failure().message().c_str());
        return ExitStatus::Usage;
    }
    if (parsed.value().help) {
        std::fputs(helpText(Command::Verify).c_str(), stdout);
        return ExitStatus::Ok;
    }
    bool json = false;
    bool bag = false;
    for (const auto& [name, value] : parsed.value().options) {
        (name == "bag" ? bag : json) = true;
    }
    if (parsed.value().operands.empty()) {
        std::fprintf(stderr, "qrbtool verify: no file given\n(qrbtool verify --help shows the options)\n");
        return ExitStatus::Usage;
    }
    if (bag) {
        return verifyBags(parsed.value().operands);
    }
    const OperandFiles found = operandFiles(parsed.value().operands);
    Finding worst = Finding::Ok;
    std::array<std::size_t, 6> counts{};
    const auto report = [&](const std::string& path, const Verification& verified, bool skipped) {
        if (json) {
            std::puts(jsonOf(inputName(path), verified, skipped).c_str());
        } else if (verified.finding != Finding::Ok) {
            std::puts((verified.message + (skipped ? " (skipped, as convert skips it)" : "")).c_str());
        }
    };
    for (const auto& failure : found.unreadable) {
        const Finding finding = failure.kind == ErrorKind::NotQrb ? Finding::NotQrb : Finding::CannotRead;
        std::puts(json ? JsonObject().field("status", findingName(finding)).field("message", failure.message()).text().c_str()
                       : failure.message().c_str());
        worst = std::max(worst, finding);
        ++counts[static_cast<std::size_t>(finding)];
    }
    for (std::size_t i = 0; i < found.files.size(); ++i) {
        const std::string& path = found.files[i];
        const Verification verified = verifyFile(path, found.found[i]);
        report(path, verified, false);
        ++counts[static_cast<std::size_t>(verified.finding)];
        worst = std::max(worst, verified.finding);
    }
    for (const auto& path : found.skipped) {
        Verification skipped = verifyFile(path);
        report(path, skipped, true);
    }
    std::string summary = "verified " + std::to_string(found.files.size()) +
                          (found.files.size() == 1 ? " file" : " files") + ": ";
    bool first = true;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] != 0 || i == 0) {
            summary += (first ? "" : ", ") + std::to_string(counts[i]) + " " + findingName(static_cast<Finding>(i));
            first = false;
        }
    }
    if (!found.skipped.empty()) {
        summary += "; " + std::to_string(found.skipped.size()) + " in the folders skipped as not QRB";
    }
    std::fprintf(json ? stderr : stdout, "%s\n", summary.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "qrbtool: standard output: cannot write\n");
        return ExitStatus::CannotWrite;
    }
    return statusOf(worst);
}

} // namespace qrbtool
