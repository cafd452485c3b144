#pragma once
// The row and model rules written the plain way, one pixel and one slot at a time, as the
// yardstick that the word-at-a-time and table-driven code in src/ must agree with.

#include "entropy/adaptive_model.hpp"

#include <cstdint>

namespace qrb::reference {

std::uint32_t nextChange(const std::uint8_t* row, std::uint32_t start, std::uint32_t end);
void fillSpan(std::uint8_t* row, std::uint32_t length, std::uint32_t start, std::uint32_t count);
void synthesizeRow(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* synth, std::uint32_t width,
                   std::uint32_t bytesPerLine);

// Counting by a linear scan for the lowest slot of equal weight, and the rescale.
template <int S>
void adaptModel(AdaptiveModel<S>& model, int symbol);

} // namespace qrb::reference
