#pragma once
// What went wrong with one file: the exit status it earns and a one-line message naming
// the file, without the program name in front.

#include "exit_status.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qrbtool {

struct Failure {
    ExitStatus status = ExitStatus::Internal;
    std::string message;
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

} // namespace qrbtool
