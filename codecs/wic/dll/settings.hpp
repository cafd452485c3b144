#pragma once
// What the user may set for the codec, in the registry:
//
//   HKEY_CURRENT_USER\Software\QRB\WIC  Resolution (REG_DWORD)  dots per inch, 1 to 65535
//
// QRB files carry no resolution; without the value, or with one out of range, frames say
// 300 dpi, the usual resolution of scanned documents.

namespace qrbwic {

inline constexpr double kDefaultDpi = 300.0;

double configuredDpi();

} // namespace qrbwic
