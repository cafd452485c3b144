// convert_file(source, output, format, keep_partial, coded_order, dpi): one archive file converted by
// qrbtool's own code (read, convertPage, the atomic write), so that an archive task and
// `qrbtool convert` give the same bytes. The GIL is released throughout.

#include "bindings.hpp"

#include "image_format.hpp"
#include "input_file.hpp"
#include "input_walk.hpp"
#include "output_file.hpp"
#include "page_convert.hpp"

#include <pybind11/stl.h>

#include <optional>
#include <string>

namespace py = pybind11;

namespace qrb::python {

namespace {

using qrbtool::ExitStatus;

// The manifest's word for an outcome.
const char* statusName(ExitStatus status)
{
    switch (status) {
    case ExitStatus::Ok:
        return "done";
    case ExitStatus::Damaged:
        return "damaged";
    case ExitStatus::NotRecognised:
        return "not-qrb";
    case ExitStatus::CannotRead:
        return "cannot-read";
    case ExitStatus::CannotWrite:
        return "cannot-write";
    case ExitStatus::Refused:
        return "refused";
    case ExitStatus::Usage:
    case ExitStatus::Internal:
        break;
    }
    return "failed";
}

struct FileOutcome {
    ExitStatus status = ExitStatus::Ok;
    std::string message;
    std::optional<std::uint32_t> rowsDecoded;
    std::optional<std::uint32_t> rowsExpected;
    std::uint64_t bytes = 0;  // written to the output
};

FileOutcome convertFile(const std::string& source, const std::string& output, qrbtool::PageOptions options)
{
    FileOutcome outcome;
    auto file = qrbtool::readInput(source);
    if (!file.ok()) {
        outcome.status = file.failure().status;
        outcome.message = file.failure().message;
        return outcome;
    }
    // Damaged pages are converted in any case, so that the manifest can say how many rows
    // they hold; without keepPartial nothing is written.
    const bool keepPartial = options.keepPartial;
    options.keepPartial = true;
    auto page = qrbtool::convertPage(file.value(), source, options);
    if (!page.ok()) {
        outcome.status = page.failure().status;
        outcome.message = page.failure().message;
        return outcome;
    }
    const qrbtool::ConvertedPage& converted = page.value();
    outcome.rowsDecoded = converted.decoded.rowsDecoded;
    outcome.rowsExpected = converted.decoded.rowsExpected;
    if (converted.damage && !keepPartial) {
        outcome.status = converted.damage->status;
        outcome.message = converted.damage->message + "; nothing written (--keep-partial keeps them)";
        return outcome;
    }
    if (auto failed = qrbtool::writeOutput(output, converted.image)) {
        outcome.status = failed->status;
        outcome.message = failed->message;
        return outcome;
    }
    outcome.bytes = converted.image.size();
    if (converted.damage) {
        outcome.status = converted.damage->status;
        outcome.message = converted.damage->message + "; the recovered rows written to " + output;
    }
    return outcome;
}

} // namespace

void bindConvert(py::module_& module)
{
    module.def(
        "format_extension",
        [](const std::string& name) -> std::optional<std::string> {
            const auto format = qrbtool::formatNamed(name);
            if (!format) {
                return std::nullopt;
            }
            return std::string(qrbtool::extensionOf(*format));
        },
        py::arg("name"), "The extension qrbtool gives outputs of the format (\".png\"), or None when it has none.");
    module.def(
        "convert_file",
        [](const std::string& source, const std::string& output, const std::string& formatName, bool keepPartial,
           bool codedOrder, std::uint32_t dpi, std::uint64_t maxPixels) {
            const auto format = qrbtool::formatNamed(formatName);
            if (!format) {
                throw py::value_error("unknown output format: " + formatName);
            }
            qrbtool::PageOptions options;
            options.format = *format;
            options.keepPartial = keepPartial;
            options.codedOrder = codedOrder;
            options.dpi = dpi;
            options.maxPixels = maxPixels;
            FileOutcome outcome;
            {
                py::gil_scoped_release released;
                outcome = convertFile(source, output, std::move(options));
            }
            py::dict fields;
            fields["status"] = statusName(outcome.status);
            fields["message"] = outcome.message;
            fields["rows_recovered"] = outcome.rowsDecoded;
            fields["rows"] = outcome.rowsExpected;
            fields["bytes"] = outcome.bytes;
            return fields;
        },
        py::arg("source"), py::arg("output"), py::arg("format"), py::arg("keep_partial"), py::arg("coded_order"),
        py::arg("dpi"), py::arg("max_pixels"),
        "Converts one file as `qrbtool convert` does (dpi 0: none given; max_pixels 0: no limit); a dict:\n"
        "status (\"done\", \"damaged\", \"not-qrb\", ...), message, rows_recovered, rows, bytes written.");
    module.def(
        "find_inputs",
        [](const std::vector<std::string>& operands, const std::string& skipFolder) {
            std::optional<qrbtool::Result<qrbtool::InputList>> found;
            {
                py::gil_scoped_release released;
                found.emplace(qrbtool::walkInputs(operands, skipFolder));
            }
            if (!found->ok()) {
                throw py::value_error(found->failure().message);
            }
            py::list files;
            for (const auto& file : found->value().files) {
                files.append(py::make_tuple(file.path, file.relative));
            }
            return py::make_tuple(files, found->value().notQrb);
        },
        py::arg("operands"), py::arg("skip_folder"),
        "The inputs as `qrbtool convert` finds them: files as given, folders walked for the files whose\n"
        "first bytes are a QRB header (skip_folder left out); ([(path, path below its folder)], files\n"
        "skipped as not QRB).");
}

} // namespace qrb::python
