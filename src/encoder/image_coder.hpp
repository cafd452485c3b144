#pragma once
// The coded bit stream of a whole image: the row pairs in the decoder's schedule, a flag
// bit at each pair start where the ModeWord has them, and each coded row against the
// coded row above it.

#include "encoder/row_coder.hpp"
#include "encoder/row_store.hpp"
#include "format/header.hpp"

#include <cstdint>
#include <vector>

namespace qrb {

enum class PairChoice {
    Exact,  // a pair is sent as its second row only when the synthesised row is exact
    All,    // every pair that can be is sent as its second row (lossy)
};

struct ImageRules {
    ModeWord modeWord;
    bool narrowRuns = true;
    PairChoice pairs = PairChoice::Exact;
    ModeChoice choice = ModeChoice::Costed;
};

struct ImageCoding {
    RowResult result = RowResult::Done;
    std::vector<std::uint8_t> coded;     // the bit stream, padded to whole bytes
    std::uint64_t differingPixels = 0;   // synthesised pixels that differ from the image
    std::uint32_t synthesisedPairs = 0;
};

ImageCoding codeImage(const RowStore& rows, const ImageRules& rules);

} // namespace qrb
