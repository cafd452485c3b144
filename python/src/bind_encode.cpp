// encode(packed, width, ...): packed rows (1 = black, the first pixel in the high bit) to
// a QRB file, encoded with the GIL released.

#include "bindings.hpp"

#include "qrb/qrb.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace py = pybind11;

namespace qrb::python {

namespace {

using PackedRows = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>;

py::bytes encodePacked(const PackedRows& packed, std::uint32_t width, const qrb_encode_options& options)
{
    if (packed.ndim() != 2) {
        throw py::value_error("packed rows must be a 2-D array");
    }
    const auto height = static_cast<std::size_t>(packed.shape(0));
    const auto rowBytes = static_cast<std::size_t>(packed.shape(1));
    if (rowBytes != (std::size_t{width} + 7) / 8) {
        throw py::value_error("packed rows of " + std::to_string(rowBytes) + " bytes do not hold " +
                              std::to_string(width) + " pixels");
    }
    // The rows as they are, black 1: the library turns them for a file where 0 is black, and
    // refuses sizes past the format's (a height past 32 bits is past it too).
    const auto rows = static_cast<std::uint32_t>(std::min<std::size_t>(height, std::uint32_t{0xFFFFFFFF}));
    std::uint8_t* file = nullptr;
    std::size_t size = 0;
    qrb_encode_result result;
    qrb_status status;
    {
        py::gil_scoped_release released;
        status = qrb_encode(packed.data(), width, rows, rowBytes, &options, &file, &size, &result);
    }
    if (status == QRB_NO_MEMORY) {
        throw std::bad_alloc();
    }
    if (status != QRB_OK) {
        throw py::value_error(result.message);
    }
    py::bytes encoded(reinterpret_cast<const char*>(file), size);
    qrb_free(file);
    return encoded;
}

} // namespace

void bindEncode(py::module_& module)
{
    module.def(
        "encode",
        [](const PackedRows& packed, std::uint32_t width, bool oneIsBlack, std::uint32_t orientation,
           std::uint16_t modeWord, bool wideRuns, bool synthesiseAll) {
            qrb_encode_options options;
            qrb_encode_defaults(&options);
            options.one_is_black = oneIsBlack ? 1 : 0;
            options.orientation = orientation;
            options.mode_word = modeWord;
            options.wide_runs = wideRuns ? 1 : 0;
            options.synthesise_all = synthesiseAll ? 1 : 0;
            options.flags = QRB_ENCODE_BLACK_IS_ONE;
            return encodePacked(packed, width, options);
        },
        py::arg("packed"), py::arg("width"), py::arg("one_is_black"), py::arg("orientation"), py::arg("mode_word"),
        py::arg("wide_runs"), py::arg("synthesise_all"),
        "The QRB file of packed rows (1 = black, the first pixel in the high bit); ValueError when the\n"
        "image or the options cannot be encoded.");
}

} // namespace qrb::python
