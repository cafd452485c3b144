// decode(data, coded_order, max_pixels): the page as packed rows, 1 = black, in a numpy array that
// owns the library's bitmap (no copy), decoded with the GIL released.

#include "bindings.hpp"
#include "input_bytes.hpp"

#include "qrb/decode.hpp"
#include "qrbconv/suspect.hpp"

#include <pybind11/numpy.h>

#include <memory>

namespace py = pybind11;

namespace qrb::python {

namespace {

const char* statusName(DecodeStatus status)
{
    switch (status) {
    case DecodeStatus::Complete:
        return "complete";
    case DecodeStatus::Truncated:
        return "truncated";
    case DecodeStatus::InvalidData:
        return "invalid-data";
    case DecodeStatus::NoMemory:
        return "no-memory";
    case DecodeStatus::HeaderIncomplete:
    case DecodeStatus::NotQrb:
        return "not-qrb";
    case DecodeStatus::CannotRead:
        return "cannot-read";
    case DecodeStatus::TooLarge:
        return "too-large";
    case DecodeStatus::Stopped:
        return "stopped";
    }
    return "unknown";
}

// Rows of `stride` bytes, height of them; the array keeps the bitmap alive.
py::array_t<std::uint8_t> packedRows(std::unique_ptr<Bitmap> bitmap)
{
    const std::vector<py::ssize_t> shape{bitmap->height, bitmap->stride};
    std::uint8_t* data = bitmap->bits.data();
    py::capsule owner(bitmap.get(), [](void* held) { delete static_cast<Bitmap*>(held); });
    bitmap.release();
    return py::array_t<std::uint8_t>(shape, data, owner);
}

py::dict decodeBytes(const py::object& data, bool codedOrder, std::uint64_t maxPixels)
{
    const InputBytes input(data);
    py::dict outcome;
    const Description described = describe(input.bytes());
    if (!described) {
        outcome["status"] = "not-qrb";
        outcome["reason"] = notQrbReason(described, input.bytes().size());
        return outcome;
    }
    auto bitmap = std::make_unique<Bitmap>();
    DecodeResult result;
    {
        py::gil_scoped_release released;
        const DecodeOptions options{.order = codedOrder ? RowOrder::Coded : RowOrder::Upright,
                                    .values = PixelValues::BlackIsOne,
                                    .maxPixels = maxPixels};
        result = decode(input.bytes(), *bitmap, options);
    }
    outcome["status"] = statusName(result.status);
    outcome["reason"] = resultText(result);  // the library's words, with the rows recovered
    outcome["info"] = infoFields(*described);
    outcome["rows_decoded"] = result.rowsDecoded;
    outcome["rows_expected"] = result.rowsExpected;
    outcome["coded_bytes"] = result.codedBytes;
    outcome["coded_bytes_unread"] = result.codedBytesUnread();
    outcome["suspect"] = qrbconv::isSuspect(result);
    if (result.status == DecodeStatus::Complete || result.status == DecodeStatus::Truncated ||
        result.status == DecodeStatus::InvalidData) {
        outcome["packed"] = packedRows(std::move(bitmap));
    }
    return outcome;
}

} // namespace

void bindDecode(py::module_& module)
{
    module.def("decode", &decodeBytes, py::arg("data"), py::arg("coded_order"), py::arg("max_pixels"),
               "A dict: status, reason, info, rows_decoded, rows_expected, coded_bytes, coded_bytes_unread\n"
               "(coded data left unread after the last row), suspect (a whole page over that rule) and,\n"
               "when there is a page,\n"
               "packed: a uint8 array (height, (width + 7) // 8), the first pixel in the high bit, 1 = black.");
}

} // namespace qrb::python
