#pragma once
// What the frame's metadata says about the decode: whether the page is damaged (its coded
// data end early or turn invalid, so that only the rows above are real and the rest is
// white), how many rows were decoded, the library's words for the outcome and whether a
// whole page is suspect. Four names, read through the frame's IWICMetadataQueryReader:
//
//   /Damaged       VT_BOOL, VARIANT_TRUE for a damaged page
//   /RowsDecoded   VT_UI4, the rows rebuilt from the coded data
//   /Reason        VT_LPWSTR, the library's phrase for the outcome ("coded data end early")
//   /Suspect       VT_BOOL, VARIANT_TRUE for a whole page that left coded data unread

#include "page/decoded_page.hpp"

#include <wincodec.h>

#include <memory>

namespace qrbwic {

inline constexpr const wchar_t* kDamagedName = L"/Damaged";
inline constexpr const wchar_t* kRowsDecodedName = L"/RowsDecoded";
inline constexpr const wchar_t* kReasonName = L"/Reason";
inline constexpr const wchar_t* kSuspectName = L"/Suspect";

// A new reader with one reference, or null when memory is short.
IWICMetadataQueryReader* newPageMetadata(std::shared_ptr<const DecodedPage> page);

} // namespace qrbwic
