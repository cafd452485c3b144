// encode(packed, width, ...): packed rows (1 = black, the first pixel in the high bit) to
// a QRB file, encoded with the GIL released.

#include "bindings.hpp"

#include "qrb/encode.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstring>

namespace py = pybind11;

namespace qrb::python {

namespace {

using PackedRows = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>;

py::bytes encodePacked(const PackedRows& packed, std::uint32_t width, const EncodeOptions& options)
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
    EncodeResult result;
    {
        py::gil_scoped_release released;
        if (height > 0xFFFF || width > 0xFFFF) {
            result.status = EncodeStatus::BadSize;
        } else {
            Bitmap image(width, static_cast<std::uint32_t>(height));
            if (!image.bits.empty()) {
                std::memcpy(image.bits.data(), packed.data(), image.bits.size());
            }
            // Black is 1 in the rows; a file where 0 is black codes them inverted.
            if (!options.oneIsBlack) {
                std::transform(image.bits.begin(), image.bits.end(), image.bits.begin(),
                               [](std::uint8_t byte) { return static_cast<std::uint8_t>(~byte); });
            }
            result = encode(image, options);
        }
    }
    if (result.status != EncodeStatus::Ok) {
        throw py::value_error(result.message.empty()
                                  ? "the image must be 1 to 65,535 pixels wide and 1 to 65,535 high"
                                  : result.message);
    }
    return py::bytes(reinterpret_cast<const char*>(result.file.data()), result.file.size());
}

} // namespace

void bindEncode(py::module_& module)
{
    module.def(
        "encode",
        [](const PackedRows& packed, std::uint32_t width, bool oneIsBlack, std::uint32_t orientation,
           std::uint16_t modeWord, bool wideRuns, bool synthesiseAll) {
            const EncodeOptions options{.oneIsBlack = oneIsBlack,
                                        .orientation = orientation,
                                        .modeWord = modeWord,
                                        .wideRuns = wideRuns,
                                        .synthesiseAll = synthesiseAll};
            return encodePacked(packed, width, options);
        },
        py::arg("packed"), py::arg("width"), py::arg("one_is_black"), py::arg("orientation"), py::arg("mode_word"),
        py::arg("wide_runs"), py::arg("synthesise_all"),
        "The QRB file of packed rows (1 = black, the first pixel in the high bit); ValueError when the\n"
        "image or the options cannot be encoded.");
}

} // namespace qrb::python
