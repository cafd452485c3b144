#pragma once
// What went wrong with one file: a kind, which each program maps to its own word for it
// (qrbtool an exit status, the Python archive a manifest word), the file or folder it is
// about and the reason, which message() joins into the one line a program reports.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qrbconv {

enum class ErrorKind {
    Damaged,      // a QRB file is truncated or holds invalid coded data
    NotQrb,       // an input is not a QRB file (encoding: not PNG, TIFF or PBM)
    CannotRead,   // an input is missing or cannot be read
    CannotWrite,  // an output cannot be written (permissions, missing folder, disk full)
    Refused,      // the image cannot be converted as asked (not bilevel, too large, empty)
    Invalid,      // the request contradicts itself (an output over an input)
    Internal,     // out of memory, or a fault of the conversion itself
};

struct Failure {
    ErrorKind kind = ErrorKind::Internal;
    std::string subject;  // the file or folder, as the program names it; empty when none
    std::string reason;   // what went wrong with it, or the whole line when it has no subject

    // "subject: reason", or the reason alone when there is no subject.
    std::string message() const { return subject.empty() ? reason : subject + ": " + reason; }
};

// Either a value or the failure that prevented it.
template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

// No failure means success.
using Outcome = std::optional<Failure>;

} // namespace qrbconv
