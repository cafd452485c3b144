#pragma once
// Runs one file through recognition and a load under a scenario, as a host would, and
// returns the trace of every interaction.

#include "trace/scenario.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace qrb::trace {

std::string traceFile(std::span<const std::uint8_t> file, const Scenario& scenario);

} // namespace qrb::trace
