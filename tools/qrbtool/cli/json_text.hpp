#pragma once
// Building one JSON object on a line, field by field.

#include <cstdint>
#include <string>
#include <string_view>

namespace qrbtool {

// `text` as a JSON string literal, quotes included, always valid UTF-8: each byte that is
// not part of a well-formed UTF-8 sequence becomes U+FFFD (written \ufffd); control
// characters are escaped.
std::string jsonString(std::string_view text);

// Whether `text` is well-formed UTF-8 throughout.
bool isUtf8(std::string_view text);

// The bytes as lower-case hexadecimal digits, two a byte.
std::string hexOf(std::string_view bytes);

class JsonObject {
public:
    JsonObject& field(std::string_view name, std::string_view value);
    JsonObject& field(std::string_view name, const char* value) { return field(name, std::string_view(value)); }
    JsonObject& field(std::string_view name, std::uint64_t value);
    JsonObject& field(std::string_view name, bool value);
    JsonObject& number(std::string_view name, double value, int decimals);
    std::string text() const { return body_ + "}"; }

private:
    JsonObject& raw(std::string_view name, const std::string& value);

    std::string body_ = "{";
};

} // namespace qrbtool
