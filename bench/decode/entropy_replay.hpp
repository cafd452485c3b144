#pragma once
// The symbol decoding of a QRB file without its rows: every read from the bit stream that
// a decode makes (synthesis flags, mode fetches, run lengths), in the decode's order,
// recorded once and then replayed against fresh models. The replay is what decoding costs
// when rebuilding rows costs nothing: the floor that the format's entropy coding sets.

#include <cstdint>
#include <optional>
#include <vector>

namespace qrb::bench {

struct EntropyStep {
    enum Kind : std::uint8_t { Flag, Fetch, Runs } kind = Fetch;
    bool carryPending = false;  // Fetch: a carried mode is waiting
    std::uint8_t value = 0;     // Fetch: the carried mode; Runs: the colour of the first run
};

struct EntropyScript {
    std::vector<EntropyStep> steps;
    bool narrowRuns = false;
    std::uint32_t bytesPerLine = 0;
    // How the decode's steps arrived: every mode fetch; the fetches that read a Repeat; the
    // V0 steps owed by a Repeat, which read no bits; and the runs of owed steps within a row.
    std::uint64_t fetches = 0;
    std::uint64_t repeats = 0;
    std::uint64_t owedSteps = 0;
    std::uint64_t owedRuns = 0;
    // Where the bit stream stands after the decode; a replay must end there too.
    std::int32_t endPosition = 0;
    std::uint8_t endMask = 0;
};

// Decodes `file` the plain way (each b1 and b2 by a search of the reference row's bytes),
// noting every read. Nothing when the file is not a QRB file.
std::optional<EntropyScript> recordEntropyScript(const std::vector<std::uint8_t>& file);

// Makes the script's reads on `file` with fresh models. False unless the bit stream ends
// where the decode left it.
bool replayEntropyScript(const std::vector<std::uint8_t>& file, const EntropyScript& script);

} // namespace qrb::bench
