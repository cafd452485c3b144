// describe(data): what the header says, or why the file is not QRB.

#include "bindings.hpp"
#include "input_bytes.hpp"

namespace py = pybind11;

namespace qrb::python {

py::dict infoFields(const FileInfo& info)
{
    py::dict fields;
    fields["width"] = info.width;
    fields["height"] = info.height;
    fields["orientation"] = info.orientation;
    fields["orientation_text"] = orientationText(info.orientation);
    fields["one_is_black"] = info.oneIsBlack;
    fields["mode_word"] = info.modeWord;
    fields["synthesis_flags"] = info.synthesisFlags;
    fields["narrow_runs"] = info.narrowRuns;
    fields["file_bytes"] = info.fileBytes;
    fields["coded_bytes"] = info.codedBytes;
    return fields;
}

void bindDescribe(py::module_& module)
{
    module.def(
        "describe",
        [](const py::object& data) -> py::object {
            const InputBytes input(data);
            const Description described = describe(input.bytes());
            if (!described) {
                return py::str(recognitionText(described.recognition));
            }
            return infoFields(*described);
        },
        py::arg("data"),
        "The header's fields as a dict, or a str saying why the bytes are not a QRB file.");
}

} // namespace qrb::python
