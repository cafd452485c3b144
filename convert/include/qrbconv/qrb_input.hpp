#pragma once
// A QRB input read, recognised and decoded, with the failures a person must hear about.

#include "qrbconv/error.hpp"

#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <cstdint>
#include <span>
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

// Whether a file that is not a readable QRB file was meant to be one, and so is a damaged
// page rather than a file of another kind: it is shorter than a header, and its name ends
// in .qrb (any case) or its bytes begin as the QRB magic does. `bytes` are its first
// bytes, at least the header's 24 when it has them. A whole header that is not QRB's is
// another kind of file, whatever the name.
bool meantAsQrb(const std::string& path, std::span<const std::uint8_t> bytes);

// Whether a file found in a folder is taken as a page although its header is not QRB's:
// meantAsQrb at any length, so that a page whose magic or byte 20 was damaged is never
// skipped as a file of another kind.
bool foundAsQrb(const std::string& path, std::span<const std::uint8_t> bytes);

// The failure for a file that is not QRB: Damaged when it was meant as one (a page lost
// to truncation must never pass as a file skipped) or, `found` in a folder, is taken as
// one (foundAsQrb); else NotQrb. `name`: the input as messages show it (its path, or
// "standard input").
Failure notQrbFailure(const std::string& name, std::span<const std::uint8_t> bytes, bool found = false);

// For a decode that did not complete: "coded data end early: 97 of 368 rows recovered";
// "no coded data" for a file that is a header alone.
std::string damageText(const qrb::DecodeResult& result, std::uint64_t codedBytes);

// What kind of failure a decode that did not complete is.
ErrorKind kindOf(qrb::DecodeStatus status);

} // namespace qrbconv
