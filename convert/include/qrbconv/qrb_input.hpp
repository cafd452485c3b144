#pragma once
// A QRB input read, recognised and decoded, with the failures a person must hear about.

#include "qrbconv/error.hpp"

#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qrbconv {

struct QrbFile {
    std::vector<std::uint8_t> bytes;
    qrb::FileInfo info;
};

// Reads and recognises `path`: CannotRead, or NotRecognised ("not a QRB file").
Result<QrbFile> readQrbFile(const std::string& path);

// The message for a file that is not QRB: plainly so, and why when the file is too short.
std::string notQrbText(std::size_t fileBytes);

// For a decode that did not complete: "coded data end early: 97 of 368 rows recovered";
// "no coded data" for a file that is a header alone.
std::string damageText(const qrb::DecodeResult& result, std::uint64_t codedBytes);

// What kind of failure a decode that did not complete is.
ErrorKind kindOf(qrb::DecodeStatus status);

} // namespace qrbconv
