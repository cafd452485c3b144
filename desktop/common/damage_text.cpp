#include "damage_text.hpp"

namespace qrb::desktop {

std::string damageText(const DecodeResult& result)
{
    return std::string("QRB ") + statusText(result.status) + ": " + std::to_string(result.rowsDecoded) + " of " +
           std::to_string(result.rowsExpected) + " rows recovered";
}

} // namespace qrb::desktop
