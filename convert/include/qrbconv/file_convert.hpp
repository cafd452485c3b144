#pragma once
// One QRB file converted into one output file: read, checked against the limits, decoded,
// written whole or not at all. What `qrbtool convert` runs for each file of a batch and
// the Python archive tasks run on their workers, so that both give the same bytes.

#include "qrbconv/error.hpp"
#include "qrbconv/memory_budget.hpp"
#include "qrbconv/page.hpp"
#include "qrbconv/plan.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qrbconv {

struct FileSettings {
    PageOptions page;
    // An output that exists and is whole for the input's page is left as it is.
    bool skipExisting = false;
    // Shared by the files converted at once; none: no budget.
    MemoryBudget* budget = nullptr;
    // The source's SHA-256 is computed from the bytes read, and the output's from the bytes
    // written (FileConversion::sourceSha256, outputSha256): what a resumed run compares.
    bool hashSource = false;
};

struct FileConversion {
    // Nothing when the output was written (or skipped); a damaged input written with
    // keepPartial is a failure all the same, its message naming the output.
    Outcome failure;
    bool skipped = false;
    // For a QRB file that was decoded, also when damaged and nothing was written.
    std::optional<std::uint32_t> rowsDecoded;
    std::optional<std::uint32_t> rowsExpected;
    // Coded bytes the decoder left unread, and whether that makes a whole page suspect
    // (suspect.hpp): reported, but the page is written.
    std::optional<std::uint64_t> codedBytesUnread;
    bool suspect = false;
    std::string sourceSha256;  // with FileSettings::hashSource, once the source was read
    std::string outputSha256;  // with FileSettings::hashSource, once the output was written
    std::uint64_t bytes = 0;  // written to the output
    std::vector<std::string> warnings;  // for the file's report: OCR that could not run
};

FileConversion convertFile(const PlannedFile& file, const FileSettings& settings);

} // namespace qrbconv
