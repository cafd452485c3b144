#include "json_text.hpp"

#include <cstdio>

namespace qrbtool {

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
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
