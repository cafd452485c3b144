#include "cli/json_text.hpp"

#include "qrbconv/utf8.hpp"

#include <cstdint>
#include <cstdio>

namespace qrbtool {

bool isUtf8(std::string_view text)
{
    return qrbconv::isValidUtf8(text);
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = qrbconv::utf8SequenceAt(text, at);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        const char c = text[at];
        if (length > 1) {
            out.append(text.substr(at, length));
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
        at += length;
    }
    return out + "\"";
}

std::string hexOf(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        text += kDigits[static_cast<unsigned char>(c) >> 4];
        text += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return text;
}

JsonObject& JsonObject::raw(std::string_view name, const std::string& value)
{
    if (body_.size() > 1) {
        body_ += ",";
    }
    body_ += jsonString(name) + ":" + value;
    return *this;
}

JsonObject& JsonObject::field(std::string_view name, std::string_view value) { return raw(name, jsonString(value)); }

JsonObject& JsonObject::field(std::string_view name, std::uint64_t value) { return raw(name, std::to_string(value)); }

JsonObject& JsonObject::field(std::string_view name, bool value) { return raw(name, value ? "true" : "false"); }

JsonObject& JsonObject::number(std::string_view name, double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return raw(name, text);
}

} // namespace qrbtool
