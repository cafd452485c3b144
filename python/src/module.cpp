// _qrb: the library's describe, decode and encode and qrbtool's page conversion, for the
// qrb package. The package's Python modules turn these plain calls into its API.

#include "bindings.hpp"

#include "qrb/qrb.h"
#include "qrb/version.hpp"

#include <pybind11/stl.h>

#include <string>
#include <vector>

PYBIND11_MODULE(_qrb, module)
{
    module.doc() = "The QRB library's calls for the qrb package; use qrb, not this module.";
    module.attr("version") = qrb::kVersion;
    // The format's facts and the status list, as the library has them.
    module.attr("HEADER_SIZE") = QRB_HEADER_SIZE;
    module.attr("MAX_SIDE") = QRB_MAX_SIDE;
    std::vector<std::string> names;
    for (int status = QRB_OK; status <= QRB_STATUS_LAST; ++status) {
        names.emplace_back(qrb_status_name(static_cast<qrb_status>(status)));
    }
    module.attr("status_names") = names;
    module.def(
        "recognise",
        [](pybind11::bytes head) {
            const std::string bytes = head;
            return static_cast<int>(
                qrb_recognise(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        },
        pybind11::arg("head"),
        "0: a QRB header; 1: fewer bytes than a header that a QRB header can begin with; 2: bytes none begins with.");
    qrb::python::bindDescribe(module);
    qrb::python::bindDecode(module);
    qrb::python::bindEncode(module);
    qrb::python::bindConvert(module);
    qrb::python::bindJob(module);
}
