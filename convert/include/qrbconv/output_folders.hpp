#pragma once
// The folders a conversion writes into, made ready before the first output: the output
// folder and the tree mirrored below it made, and part files a killed run left in them
// removed.

#include "qrbconv/error.hpp"

#include <span>
#include <string>
#include <vector>

namespace qrbconv {

// `outdir` is empty with -o. A CannotWrite failure when `outdir` is a file or a folder
// cannot be made; with `unmade`, a folder below `outdir` that cannot be made is added
// there (its subject the folder) and the others are made.
Outcome prepareOutputFolders(const std::string& outdir, std::span<const std::string> outputs,
                             std::vector<Failure>* unmade = nullptr);

} // namespace qrbconv
