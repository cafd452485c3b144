// The conversion library for the archive tasks: the formats it writes, the plan of an
// archive (its files, their outputs, the refusals) and one file's conversion, so that an
// archive task and `qrbtool convert` follow the same rules and give the same bytes. The
// GIL is released while files are read and written.

#include "bindings.hpp"

#include "qrbconv/bag.hpp"
#include "qrbconv/existing_output.hpp"
#include "qrbconv/file_convert.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/sha256.hpp"
#include "qrbconv/format.hpp"
#include "qrbconv/output_file.hpp"
#include "qrbconv/output_folders.hpp"
#include "qrbconv/pdf_options.hpp"
#include "qrbconv/pixel_limit.hpp"
#include "qrbconv/plan.hpp"
#include "qrbconv/suspect.hpp"
#include "qrbconv/verify.hpp"

#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace qrb::python {

namespace {

using qrbconv::ErrorKind;

// The one place a kind of failure becomes the manifest's word for it.
const char* manifestWord(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Damaged:
        return "damaged";
    case ErrorKind::NotQrb:
        return "not-qrb";
    case ErrorKind::CannotRead:
        return "cannot-read";
    case ErrorKind::CannotWrite:
        return "cannot-write";
    case ErrorKind::Refused:
        return "refused";
    case ErrorKind::Invalid:
    case ErrorKind::Internal:
        break;
    }
    return "failed";
}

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

qrbconv::ImageFormat formatOf(const std::string& name)
{
    const auto format = qrbconv::formatNamed(name);
    if (!format) {
        throw py::value_error("unknown output format: " + name);
    }
    return *format;
}

} // namespace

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
        "plan_archive",
        [](const std::vector<std::string>& sources, const std::string& out, const std::string& formatName,
           bool nameSkipped) -> py::tuple {
            qrbconv::ConvertRequest request{sources, std::nullopt, out, formatOf(formatName), false};
            std::optional<qrbconv::Result<qrbconv::Plan>> planned;
            {
                py::gil_scoped_release released;
                planned.emplace(qrbconv::makePlan(request));
            }
            if (!planned->ok()) {
                raiseFailure(planned->failure());
            }
            py::list files;
            for (const auto& file : planned->value().files) {
                files.append(py::make_tuple(fsText(file.input), fsText(file.output)));
            }
            const auto& skipped = planned->value().notQrbSkipped;
            if (nameSkipped) {
                py::list named;
                for (const auto& path : skipped) {
                    named.append(fsText(path));
                }
                py::list unreadable;
                for (const auto& failure : planned->value().unreadableFolders) {
                    unreadable.append(fsText(failure.message()));
                }
                return py::make_tuple(files, named, unreadable);
            }
            return py::make_tuple(files, skipped.size());
        },
        py::arg("sources"), py::arg("out"), py::arg("format"), py::kw_only(), py::arg("name_skipped") = false,
        "The files of an archive as `qrbtool convert SOURCES --outdir OUT` plans them: files as given,\n"
        "folders walked for the files whose first bytes are a QRB header, each with its output under OUT;\n"
        "([(source, output)], files skipped as not QRB): their count; with name_skipped their paths and\n"
        "a third item, the messages of the folders that could not be listed (the rest is planned).\n"
        "A file shorter than a header named .qrb or beginning as the magic is planned as a (damaged)\n"
        "page, never skipped.\n"
        "ValueError for a plan that is refused.");
    module.def(
        "prepare_folders",
        [](const std::string& out, const std::vector<std::string>& outputs) {
            qrbconv::Outcome failed;
            {
                py::gil_scoped_release released;
                failed = qrbconv::prepareOutputFolders(out, outputs);
            }
            if (failed) {
                raiseFailure(*failed);
            }
        },
        py::arg("out"), py::arg("outputs"),
        "Makes the output folder and the folders the outputs go to, and removes the part files a killed\n"
        "run left in them, as `qrbtool convert` does before its first output. ValueError when one cannot\n"
        "be made.");
    module.def(
        "convert_file",
        [](const std::string& source, const std::string& output, const std::string& formatName, bool keepPartial,
           bool codedOrder, std::uint32_t dpi, std::uint64_t maxPixels, const std::string& pdfa, bool embedSources,
           const std::string& ocr, const std::string& within, bool prove, bool hashes) {
            qrbconv::FileSettings settings;
            const auto level = qrbconv::pdfaNamed(pdfa);
            if (!level) {
                throw py::value_error("pdfa must be 2b, 3b, 1b or none, not " + pdfa);
            }
            settings.page.pdf.level = *level;
            settings.page.pdf.embedSources = embedSources;
            settings.page.pdf.ocrLanguage = ocr;
            settings.page.format = formatOf(formatName);
            settings.page.keepPartial = keepPartial;
            settings.page.codedOrder = codedOrder;
            settings.page.dpi = dpi;
            settings.page.maxPixels = maxPixels;
            settings.page.prove = prove;
            settings.hashSource = hashes;
            qrbconv::FileConversion done;
            {
                py::gil_scoped_release released;
                done = qrbconv::convertFile({source, output, within}, settings);
            }
            py::dict fields;
            fields["status"] = done.failure ? manifestWord(done.failure->kind) : "done";
            fields["message"] = fsText(done.failure ? done.failure->message() : std::string());
            fields["rows_recovered"] = done.rowsDecoded;
            fields["rows"] = done.rowsExpected;
            fields["bytes"] = done.bytes;
            fields["unread"] = done.codedBytesUnread;
            fields["suspect"] = done.suspect;
            if (hashes) {
                fields["source_sha256"] = done.sourceSha256;
                fields["output_sha256"] = done.outputSha256;
            }
            return fields;
        },
        py::arg("source"), py::arg("output"), py::arg("format"), py::arg("keep_partial"), py::arg("coded_order"),
        py::arg("dpi"), py::arg("max_pixels"), py::kw_only(), py::arg("pdfa") = "2b",
        py::arg("embed_sources") = false, py::arg("ocr") = "", py::arg("within") = "", py::arg("prove") = true,
        py::arg("hashes") = false,
        "Converts one file as `qrbtool convert` does (dpi 0: none given; max_pixels 0: no limit; a PDF's\n"
        "pdfa level, embed_sources and ocr languages as --pdfa, --embed-sources, --ocr); a dict:\n"
        "status (\"done\", \"damaged\", \"not-qrb\", ...), message, rows_recovered, rows, bytes written,\n"
        "unread (coded bytes left unread, None when not decoded) and suspect (a whole page over the rule).\n"
        "within: the output folder the output lies in; no link below it is followed (refused as\n"
        "cannot-write, naming the link). prove: the output read back and compared with the page before\n"
        "it is named, a mismatch \"failed\" with nothing written. hashes: also source_sha256 (of the bytes\n"
        "read, empty when unreadable) and output_sha256 (of the bytes written, empty when none).");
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
        "output_is_whole",
        [](const std::string& output, const std::string& formatName, const std::string& source) {
            const qrbconv::ImageFormat format = formatOf(formatName);
            bool whole = false;
            {
                py::gil_scoped_release released;
                auto read = qrbconv::readInput(source);
                if (read.ok()) {
                    const qrb::Description described = qrb::describe(read.value());
                    whole = described && qrbconv::isWholeOutput(output, format, *described);
                }
            }
            return whole;
        },
        py::arg("output"), py::arg("format"), py::arg("source"),
        "Whether output is a whole file of format for source's page, as qrbtool --skip-existing\n"
        "decides: every byte the format points to inside the file, the page's width and height.");
    module.def(
        "write_bag_tags",
        [](const std::string& bag, const std::vector<std::tuple<std::string, std::string, std::string>>& sources,
           const std::string& software, std::size_t converted, std::size_t failed, const std::string& date) {
            std::vector<qrbconv::BagSource> listed;
            for (const auto& [source, sha256, output] : sources) {
                listed.push_back({source, sha256, output});
            }
            qrbconv::Outcome written;
            {
                py::gil_scoped_release released;
                written = qrbconv::writeBagTags(bag, listed, {software, date, converted, failed});
            }
            if (written) {
                raiseFailure(*written);
            }
        },
        py::arg("bag"), py::arg("sources"), py::kw_only(), py::arg("software"), py::arg("converted"),
        py::arg("failed"), py::arg("date") = "",
        "Writes the BagIt tag files of the bag at bag (its outputs under bag/data/): bagit.txt,\n"
        "manifest-sha256.txt over every file below data/, bag-info.txt, qrb-sources.txt from sources\n"
        "[(source, source_sha256, output as data/...)], and tagmanifest-sha256.txt. date: YYYY-MM-DD,\n"
        "empty for today (UTC). ValueError naming the file that cannot be read or written.");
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
