#include "cli/operand_files.hpp"

#include "qrbconv/input_walk.hpp"
#include "qrbconv/plan.hpp"

namespace qrbtool {

OperandFiles operandFiles(std::span<const std::string> operands)
{
    OperandFiles found;
    auto walked = walkInputs(operands, "");
    if (!walked.ok()) {
        found.unreadable.push_back(walked.failure());
        return found;
    }
    for (const auto& file : walked.value().files) {
        found.files.push_back(file.path);
        found.found.push_back(file.found);
    }
    found.skipped = std::move(walked.value().notQrb);
    found.unreadable = std::move(walked.value().unreadable);
    // Folders with nothing to read are refused, as convert refuses them.
    if (found.files.empty() && found.unreadable.empty()) {
        found.unreadable.push_back(noQrbFileFailure(operands, found.skipped.size()));
    }
    return found;
}

} // namespace qrbtool
