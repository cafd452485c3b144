#pragma once
// The exit statuses of qrbtool, one per kind of outcome. A batch exits with the status of
// the first file, in command-line order, that failed.

#include "qrbconv/error.hpp"

#include <string>

namespace qrbtool {

// The command line speaks the conversion library's terms throughout.
using namespace qrbconv;

enum class ExitStatus : int {
    Ok = 0,             // everything asked for was done
    Damaged = 1,        // a QRB file is truncated or holds invalid coded data
    Usage = 2,          // the command line is wrong
    NotRecognised = 3,  // an input is not a QRB file (encode: not PNG, TIFF or PBM)
    CannotRead = 4,     // an input is missing or cannot be read
    CannotWrite = 5,    // an output cannot be written (permissions, missing folder, disk full)
    Refused = 6,        // the image cannot be converted as asked (not bilevel, too large, empty)
    Internal = 7,       // out of memory, or a fault of qrbtool itself
    Suspect = 8,        // with --strict: a page decoded whole but left coded data unread
};

inline int exitCode(ExitStatus status) { return static_cast<int>(status); }

// The one place a kind of failure becomes an exit status. A request that contradicts
// itself is a wrong command line.
constexpr ExitStatus exitStatusOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Damaged:
        return ExitStatus::Damaged;
    case ErrorKind::NotQrb:
        return ExitStatus::NotRecognised;
    case ErrorKind::CannotRead:
        return ExitStatus::CannotRead;
    case ErrorKind::CannotWrite:
        return ExitStatus::CannotWrite;
    case ErrorKind::Refused:
        return ExitStatus::Refused;
    case ErrorKind::Invalid:
        return ExitStatus::Usage;
    case ErrorKind::Internal:
        break;
    }
    return ExitStatus::Internal;
}

// A wrong command line.
inline Failure usage(std::string message) { return {ErrorKind::Invalid, {}, std::move(message)}; }

} // namespace qrbtool
