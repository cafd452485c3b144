// describe(data, file_bytes): what the header says, or why the file is not QRB; from the
// file's start alone when the size of the whole is given.

#include "bindings.hpp"
#include "input_bytes.hpp"

#include <pybind11/stl.h>

#include <optional>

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

std::string notQrbReason(const Description& described, std::uint64_t fileBytes)
{
    const std::string text = recognitionText(described.recognition);
    return described.recognition == Recognition::TooShort ? std::to_string(fileBytes) + " bytes, " + text : text;
}

void bindDescribe(py::module_& module)
{
    module.def(
        "describe",
        [](const py::object& data, std::optional<std::uint64_t> fileBytes) -> py::object {
            const InputBytes input(data);
            Description described = describe(input.bytes());
            if (!described) {
                return py::str(notQrbReason(described, fileBytes.value_or(input.bytes().size())));
            }
            // The sizes of the whole file, the header being what the library did not count
            // as coded data.
            const std::uint64_t headerBytes = input.bytes().size() - described.info.codedBytes;
            if (fileBytes && *fileBytes >= input.bytes().size()) {
                described.info.fileBytes = *fileBytes;
                described.info.codedBytes = *fileBytes - headerBytes;
            }
            return infoFields(*described);
        },
        py::arg("data"), py::arg("file_bytes") = py::none(),
        "The header's fields as a dict, or a str saying why the bytes are not a QRB file. With\n"
        "file_bytes, `data` is the file's start and the sizes are those of the whole file.");
}

} // namespace qrb::python
