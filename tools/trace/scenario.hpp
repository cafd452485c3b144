#pragma once
// A host scenario for one traced file: the destination the host describes, what it does
// to the records between recognition and load, and the faults it injects.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qrb::trace {

struct Scenario {
    std::optional<std::uint32_t> descWidth;
    std::optional<std::int32_t> descHeight;
    std::optional<std::uint32_t> bytesPerLine;
    std::optional<std::uint32_t> infoHeight;  // written over the recorded height before the load
    std::uint32_t failAlloc = 0;              // the K-th allocation of the load is refused; 0: none
    std::uint32_t readChunk = 0;              // reader reads deliver at most this much; 0: no limit
    std::uint32_t word40 = 0x12345678;
    std::uint32_t user = 0xcafe;
    bool infoOnly = false;
    bool forceLoad = false;
};

// Parses the scenario options; on a bad option returns nothing and sets `error`.
std::optional<Scenario> parseScenario(const std::vector<std::string>& args, std::string& error);

} // namespace qrb::trace
