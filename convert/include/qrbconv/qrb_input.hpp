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

// Whether a file found in a folder is taken as a page although its header is not QRB's:
// its name ends in .qrb (any case) or its bytes begin as the QRB magic does, at any length,
// so that a page whose magic or byte 20 was damaged is never skipped as a file of another
// kind.
bool foundAsQrb(const std::string& path, std::span<const std::uint8_t> bytes);

// The failure for a file that is not QRB: Damaged when it is a page cut in its header
// (qrb::cutInHeader: a page lost to truncation must never pass as a file skipped) or,
// `found` in a folder, is taken as one (foundAsQrb); else NotQrb. `bytes`: the file's
// first bytes, at least the header's 24 when it has them. `name`: the input as messages
// show it (its path, or "standard input").
Failure notQrbFailure(const std::string& name, std::span<const std::uint8_t> bytes, bool found = false);

// For a decode that did not complete: "coded data end early: 97 of 368 rows recovered";
// "no coded data" for a file that is a header alone.
std::string damageText(const qrb::DecodeResult& result, std::uint64_t codedBytes);

// What kind of failure a decode that did not complete is.
ErrorKind kindOf(qrb::DecodeStatus status);

} // namespace qrbconv
