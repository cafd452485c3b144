#include "qrbconv/convert_job.hpp"

#include <nlohmann/json.hpp>

namespace qrbconv {

namespace {

using Json = nlohmann::json;

template <class T>
Json optional(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

template <class T>
std::optional<T> optionalOf(const Json& object, const char* key)
{
    const auto at = object.find(key);
    if (at == object.end() || at->is_null()) {
        return std::nullopt;
    }
    return at->get<T>();
}

} // namespace

const char* failureWord(ErrorKind kind)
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

std::optional<ErrorKind> kindOfStatus(std::string_view status)
{
    for (const ErrorKind kind : {ErrorKind::Damaged, ErrorKind::NotQrb, ErrorKind::CannotRead, ErrorKind::CannotWrite,
                                 ErrorKind::Refused}) {
        if (status == failureWord(kind)) {
            return kind;
        }
    }
    return status == "done" ? std::nullopt : std::optional(ErrorKind::Internal);
}

std::string shapingOptions(const JobSettings& settings)
{
    const PageOptions& page = settings.page;
    Json options = Json::object();
    options["format"] = std::string(extensionOf(page.format).substr(1));
    options["dpi"] = page.dpi;
    options["coded_order"] = page.codedOrder;
    options["keep_partial"] = page.keepPartial;
    options["title"] = page.metadata.title;
    if (page.format == ImageFormat::Pdf) {
        options["pdfa"] = std::string(pdfaName(page.pdf.level));
        options["embed_sources"] = page.pdf.embedSources;
        options["ocr"] = page.pdf.ocrLanguage;
        options["text"] = !page.pdf.textFolder.empty();
        options["author"] = page.metadata.author;
        options["subject"] = page.metadata.subject;
        options["keywords"] = page.metadata.keywords;
    }
    return options.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string recordLine(const FileRecord& record)
{
    // Paths that are not UTF-8 keep their bytes: replaced by U+FFFD nowhere, as the record
    // is read back by this code alone and compared byte for byte.
    Json line = Json::object();
    line["source"] = record.source;
    line["output"] = record.output;
    line["status"] = record.status;
    line["rows_recovered"] = optional(record.rowsRecovered);
    line["rows"] = optional(record.rows);
    line["bytes"] = record.bytes;
    line["seconds"] = record.seconds;
    if (!record.message.empty()) {
        line["message"] = record.message;
    }
    line["options"] = record.options.empty() ? Json::object() : Json::parse(record.options, nullptr, false);
    line["source_size"] = optional(record.sourceSize);
    line["source_mtime_ns"] = optional(record.sourceMtimeNs);
    line["source_sha256"] = record.sourceSha256;
    line["sha256"] = record.sha256;
    line["unread"] = optional(record.unread);
    line["suspect"] = record.suspect;
    if (!record.warnings.empty()) {
        line["warnings"] = record.warnings;
    }
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<FileRecord> recordOfLine(std::string_view text)
{
    const Json line = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!line.is_object()) {
        return std::nullopt;
    }
    try {
        FileRecord record;
        record.source = line.at("source").get<std::string>();
        record.output = line.at("output").get<std::string>();
        record.status = line.at("status").get<std::string>();
        record.rowsRecovered = optionalOf<std::uint32_t>(line, "rows_recovered");
        record.rows = optionalOf<std::uint32_t>(line, "rows");
        record.bytes = line.value("bytes", std::uint64_t{0});
        record.seconds = line.value("seconds", 0.0);
        record.message = line.value("message", std::string());
        record.options = line.contains("options") ? line["options"].dump() : std::string("{}");
        record.sourceSize = optionalOf<std::uint64_t>(line, "source_size");
        record.sourceMtimeNs = optionalOf<std::int64_t>(line, "source_mtime_ns");
        record.sourceSha256 = line.value("source_sha256", std::string());
        record.sha256 = line.value("sha256", std::string());
        record.unread = optionalOf<std::uint64_t>(line, "unread");
        record.suspect = line.value("suspect", false);
        record.warnings = line.value("warnings", std::vector<std::string>());
        return record;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace qrbconv
