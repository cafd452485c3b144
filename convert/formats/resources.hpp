#pragma once
// The files compiled into the library (convert/resources/README.md says where they come
// from and under which licence).

#include <cstdint>
#include <span>

namespace qrbconv {

// The grey ICC profile of a PDF/A output intent.
extern const std::span<const std::uint8_t> kGrayIccProfile;
// A TrueType font of one glyph that draws nothing, half an em wide: the invisible text.
extern const std::span<const std::uint8_t> kGlyphlessFont;

} // namespace qrbconv
