#pragma once
// One file under one scenario, run through the filter DLL as the host toolkit would:
// the records built, fltInfo and then fltLoad called, and every interaction traced.

#include "host/filter_library.hpp"
#include "trace/scenario.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace qrb::win32 {

std::string traceCase(const FilterLibrary& filter, std::span<const std::uint8_t> file,
                      const trace::Scenario& scenario);

} // namespace qrb::win32
