#pragma once
// The parts of the _qrb module, each adding its functions to it.

#include "qrb/info.hpp"
#include "qrbconv/error.hpp"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace qrb::python {

void bindDescribe(pybind11::module_& module);
void bindDecode(pybind11::module_& module);
void bindEncode(pybind11::module_& module);
void bindConvert(pybind11::module_& module);
void bindJob(pybind11::module_& module);

// A path or a message naming one as Python has it: bytes that are not UTF-8 as os.fsdecode
// makes them.
pybind11::str fsText(const std::string& text);

// A failure raised as a ValueError whose text is its message, with `subject` and `reason`.
[[noreturn]] void raiseFailure(const qrbconv::Failure& failure);

// A file's description as the fields of qrb.Info.
pybind11::dict infoFields(const FileInfo& info);
// Why a file of `fileBytes` bytes is not QRB, in the library's words: "20 bytes, shorter
// than a QRB header" or "not a QRB file".
std::string notQrbReason(const Description& described, std::uint64_t fileBytes);

} // namespace qrb::python
