// _qrb: the library's describe, decode and encode and qrbtool's page conversion, for the
// qrb package. The package's Python modules turn these plain calls into its API.

#include "bindings.hpp"

#include "qrb/version.hpp"

PYBIND11_MODULE(_qrb, module)
{
    module.doc() = "The QRB library's calls for the qrb package; use qrb, not this module.";
    module.attr("version") = qrb::kVersion;
    qrb::python::bindDescribe(module);
    qrb::python::bindDecode(module);
    qrb::python::bindEncode(module);
    qrb::python::bindConvert(module);
    qrb::python::bindJob(module);
}
