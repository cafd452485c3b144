#pragma once
// Reading a file's header into the C API's qrb_info, for describing and decoding.

#include "format/header.hpp"
#include "qrb/qrb.h"

#include <cstdint>
#include <span>

namespace qrb::capi {

// Fills `info` (zeroed first) from the header of `file`: QRB_OK, QRB_HEADER_INCOMPLETE or
// QRB_NOT_QRB.
qrb_status readInfo(std::span<const std::uint8_t> file, qrb_info& info);

// Where coded row `codedRow` stands on the upright page, counted from the top.
inline std::uint32_t uprightRow(const qrb_info& info, std::uint32_t codedRow)
{
    return info.orientation == kOrientationDefault ? info.height - 1 - codedRow : codedRow;
}

} // namespace qrb::capi
