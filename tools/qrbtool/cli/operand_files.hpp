#pragma once
// The files a command that reads (info, bench, verify) takes from its operands: files as
// given, folders walked as convert walks them.

#include "cli/exit_status.hpp"

#include <span>
#include <string>
#include <vector>

namespace qrbtool {

struct OperandFiles {
    std::vector<std::string> files;        // operands' order; a folder's QRB files sorted
    std::vector<bool> found;               // of each file: found in a folder
    std::vector<std::string> skipped;      // files in the folders that are not QRB
    // Folders that could not be listed; or, when the folders hold no QRB file at all, that
    // refusal (NotQrb).
    std::vector<Failure> unreadable;
};

OperandFiles operandFiles(std::span<const std::string> operands);

} // namespace qrbtool
