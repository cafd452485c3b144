#pragma once
// What the frame's metadata says about the decode: whether the page is damaged (its coded
// data end early or turn invalid, so that only the rows above are real and the rest is
// white), and how many rows were decoded. Two names, read through the frame's
// IWICMetadataQueryReader:
//
//   /Damaged       VT_BOOL, VARIANT_TRUE for a damaged page
//   /RowsDecoded   VT_UI4, the rows rebuilt from the coded data

#include "page/decoded_page.hpp"

#include <wincodec.h>

#include <memory>

namespace qrbwic {

inline constexpr const wchar_t* kDamagedName = L"/Damaged";
inline constexpr const wchar_t* kRowsDecodedName = L"/RowsDecoded";

// A new reader with one reference, or null when memory is short.
IWICMetadataQueryReader* newPageMetadata(std::shared_ptr<const DecodedPage> page);

} // namespace qrbwic
