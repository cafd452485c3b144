#include "roff_text.hpp"

namespace qrbman {

std::string escaped(std::string_view text)
{
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";  // a control character only at the start of a line
        }
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";  // a minus, so that options can be searched and copied
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

std::string markdownParagraph(std::string_view text)
{
    std::string out;
    bool inCode = false;
    std::size_t from = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == '`') {
            out += escaped(text.substr(from, at - from));
            if (at < text.size()) {
                out += inCode ? "\\fR" : "\\fB";
                inCode = !inCode;
            }
            from = at + 1;
        }
    }
    return out;
}

std::string preformatted(std::string_view text)
{
    while (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    return ".nf\n" + escaped(text) + "\n.fi\n";
}

} // namespace qrbman
