#pragma once
// One file checked as a migration needs it, nothing written: read, recognised, decoded in
// full row by row (no bitmap is held, so no pixel limit is needed) and judged.

#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <optional>
#include <string>

namespace qrbconv {

// The findings, from sound to worst: a run's outcome is its worst file's.
enum class Finding {
    Ok,          // decoded whole, nothing left unread beyond the rule
    Suspect,     // decoded whole, coded data left unread (suspect.hpp)
    Empty,       // a header of width or height 0
    NotQrb,      // not a QRB file
    Damaged,     // truncated, invalid coded data, or a page cut short of its header
    CannotRead,  // missing or unreadable
};

// "ok", "suspect", "empty", "not-qrb", "damaged", "cannot-read".
const char* findingName(Finding finding);

struct Verification {
    Finding finding = Finding::Ok;
    std::string message;  // "FILE: ..." for any finding but Ok
    std::string sha256;   // of the file's bytes; empty when it could not be read
    std::optional<qrb::FileInfo> info;
    std::optional<qrb::DecodeResult> decoded;
};

Verification verifyFile(const std::string& path, bool found = false);

} // namespace qrbconv
