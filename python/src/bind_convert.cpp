// The conversion library's facts and file calls for the package: the formats it writes,
// its limits, a file written whole, a file verified. The GIL is released while files are
// read and written.

#include "bindings.hpp"

#include "qrbconv/bag.hpp"
#include "qrbconv/format.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/page_image.hpp"
#include "qrbconv/sha256.hpp"
#include "qrbconv/output_file.hpp"
#include "qrbconv/pdf_options.hpp"
#include "qrbconv/pixel_limit.hpp"
#include "qrbconv/suspect.hpp"
#include "qrbconv/verify.hpp"

#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace qrb::python {

// Paths and the messages naming them as Python has them: bytes that are not UTF-8 become
// the file system encoding's surrogate escapes, as os.fsdecode makes them. Paths come in
// as bytes (os.fsencode), so the same bytes go back to the file system.
py::str fsText(const std::string& text)
{
    PyObject* decoded = PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(decoded);
}

// The one place a failure becomes an exception: a ValueError whose text is the failure's
// message, with the file or folder it names (empty when none) and the reason apart as its
// `subject` and `reason`; a path that is not UTF-8 as os.fsdecode gives it.
[[noreturn]] void raiseFailure(const qrbconv::Failure& failure)
{
    py::object error = py::reinterpret_borrow<py::object>(PyExc_ValueError)(fsText(failure.message()));
    error.attr("subject") = fsText(failure.subject);
    error.attr("reason") = fsText(failure.reason);
    PyErr_SetObject(PyExc_ValueError, error.ptr());
    throw py::error_already_set();
}

void bindConvert(py::module_& module)
{
    py::list formats;
    for (const auto& row : qrbconv::formatTable()) {
        formats.append(std::string(row.key));
    }
    module.attr("FORMATS") = py::tuple(formats);
    module.attr("DEFAULT_MAX_PIXELS") = qrbconv::kDefaultMaxPixels;
    module.attr("MAX_DPI") = qrbconv::kMaxDpi;
    module.def(
        "write_file",
        [](const std::string& path, const py::bytes& data, const std::string& within) {
            const std::string bytes = data;
            qrbconv::Outcome failed;
            {
                py::gil_scoped_release released;
                failed = qrbconv::writeOutput(
                    path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, within);
            }
            if (failed) {
                raiseFailure(*failed);
            }
        },
        py::arg("path"), py::arg("data"), py::kw_only(), py::arg("within") = "",
        "Writes a file whole or not at all, as qrbtool writes its outputs; with within (an output\n"
        "folder), following no link below it. ValueError naming the file (or the link) when it\n"
        "cannot be written.");
    module.attr("SUSPECT_UNREAD_BYTES") = qrbconv::kSuspectUnreadBytes;
    module.attr("BAG_PAYLOAD") = qrbconv::kBagPayload;
    module.def(
        "verify_file",
        [](const std::string& path) {
            qrbconv::Verification verified;
            {
                py::gil_scoped_release released;
                verified = qrbconv::verifyFile(path);
            }
            py::dict fields;
            fields["status"] = qrbconv::findingName(verified.finding);
            fields["message"] = verified.message;
            fields["sha256"] = verified.sha256;
            fields["rows_decoded"] = verified.decoded ? py::cast(verified.decoded->rowsDecoded) : py::none();
            fields["rows"] = verified.info ? py::cast(verified.info->height) : py::none();
            fields["coded_bytes"] = verified.decoded ? py::cast(verified.decoded->codedBytes) : py::none();
            fields["unread"] = verified.decoded ? py::cast(verified.decoded->codedBytesUnread()) : py::none();
            return fields;
        },
        py::arg("path"),
        "Checks one file as `qrbtool verify` does, nothing written; a dict: status (\"ok\", \"suspect\",\n"
        "\"empty\", \"not-qrb\", \"damaged\", \"cannot-read\"), message, sha256 (empty when unreadable),\n"
        "rows_decoded, rows, coded_bytes, unread (None when not decoded).");
    module.def(
        "sha256_file",
        [](const std::string& path) {
            std::optional<qrbconv::Result<std::vector<std::uint8_t>>> read;
            std::string digest;
            {
                py::gil_scoped_release released;
                read.emplace(qrbconv::readInput(path));
                if (read->ok()) {
                    digest = qrbconv::sha256Hex(read->value());
                }
            }
            if (!read->ok()) {
                raiseFailure(read->failure());
            }
            return digest;
        },
        py::arg("path"), "The SHA-256 of a file's bytes, 64 lower-case hex digits. ValueError when it cannot be read.");
    module.def(
        "check_ocr_languages",
        [](const std::string& languages) {
            if (auto refused = qrbconv::checkOcrLanguages(languages)) {
                raiseFailure(*refused);
            }
        },
        py::arg("languages"),
        "ValueError unless Tesseract can recognise `languages` (\"eng\", \"deu+eng\") here.");
}

} // namespace qrb::python
