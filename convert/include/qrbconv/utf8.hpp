#pragma once
// Well-formed UTF-8: what every text a document or a JSON line carries must be.

#include <cstddef>
#include <string>
#include <string_view>

namespace qrbconv {

// The length of the well-formed UTF-8 sequence at `text[at]`, or 0: no overlong forms, no
// surrogates, nothing past U+10FFFF.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at);

// Whether `text` is well-formed UTF-8 throughout.
bool isValidUtf8(std::string_view text);

// The text with each byte that is not part of a well-formed sequence as U+FFFD.
std::string validUtf8Of(std::string_view text);

} // namespace qrbconv
