#pragma once
// Text made fit for a manual page in roff (man(7)): escapes, the manual's Markdown code
// spans as bold, and preformatted blocks.

#include <string>
#include <string_view>

namespace qrbman {

// Backslashes, hyphens of options and leading dots and quotes made literal.
std::string escaped(std::string_view text);

// A paragraph of the manual's Markdown: `code` in bold, the rest escaped.
std::string markdownParagraph(std::string_view text);

// Lines as they stand, in a block that is not filled or adjusted.
std::string preformatted(std::string_view text);

} // namespace qrbman
