#pragma once
// What the image loaders tell the user of a damaged file, in one wording for GTK and Qt.

#include "qrb/decode.hpp"

#include <string>

namespace qrb::desktop {

// "QRB coded data end early: 120 of 368 rows recovered".
std::string damageText(const DecodeResult& result);

} // namespace qrb::desktop
