#pragma once
// The parts of the _qrb module, each adding its functions to it.

#include "qrb/info.hpp"
#include "qrbconv/error.hpp"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>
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
// Why bytes that are not a QRB file are not, as every tool says it: the status "damaged"
// and "damaged page: 20 bytes, shorter than a QRB header" for a page cut in its header,
// else "not-qrb" and "not a QRB file" (with the figures when short). `bytes` are the
// file's start, the whole file when it is shorter than a header.
pybind11::dict notQrbOutcome(std::span<const std::uint8_t> bytes);

} // namespace qrb::python
