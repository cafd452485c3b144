#include "qrbconv/convert_job.hpp"

#include "qrbconv/utf8.hpp"

#include <nlohmann/json.hpp>

namespace qrbconv {

namespace {

using Json = nlohmann::json;

// Paths that are not UTF-8 keep their bytes in the record as Python's os.fsdecode gives
// them: each byte of no well-formed sequence a lone surrogate U+DC80 to U+DCFF, written
// "\udcXX". JSON's library takes no lone surrogates, so on their way in and out they pass
// as U+F780 to U+F7FF (private use, which no path of ours holds).
constexpr char32_t kByteMark = 0xF700;

std::string markedOf(const std::string& text)
{
    std::string marked;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = utf8SequenceAt(text, at); length > 0) {
            marked.append(text, at, length);
            at += length;
            continue;
        }
        const char32_t mark = kByteMark + static_cast<unsigned char>(text[at++]);
        marked += static_cast<char>(0xE0 | (mark >> 12));
        marked += static_cast<char>(0x80 | ((mark >> 6) & 0x3F));
        marked += static_cast<char>(0x80 | (mark & 0x3F));
    }
    return marked;
}

std::string bytesOfMarked(const std::string& text)
{
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == 0xEF && at + 2 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xFE) == 0x9E) {
            const char32_t mark = ((byte & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6) |
                                  (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
            if (mark >= kByteMark + 0x80 && mark <= kByteMark + 0xFF) {
                bytes += static_cast<char>(mark - kByteMark);
                at += 2;
                continue;
            }
        }
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// The marks as the surrogate escapes Python reads, and back.
std::string replacedAll(std::string text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string stringOf(const Json& line, const char* key)
{
    return bytesOfMarked(line.value(key, std::string()));
}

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
        options["pdf_pages"] = page.pdf.pages == PdfPages::Jbig2 ? "jbig2" : "g4";
        options["embed_sources"] = page.pdf.embedSources;
        options["ocr"] = page.pdf.ocrLanguage;
        for (const OcrLayoutName& known : ocrLayoutNames()) {
            if (known.layout == page.pdf.ocrLayout) {
                options["ocr_layout"] = std::string(known.name);
            }
        }
        options["text"] = !page.pdf.textFolder.empty();
        // The other side outputs named only when asked for, so that the records of runs
        // from before them still match.
        for (const SideOutputKind& side : sideOutputKinds()) {
            if (side.option != "text" && !(page.pdf.*side.folder).empty()) {
                options[std::string(side.option)] = true;
            }
        }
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
    line["source"] = markedOf(record.source);
    line["output"] = markedOf(record.output);
    line["status"] = record.status;
    line["rows_recovered"] = optional(record.rowsRecovered);
    line["rows"] = optional(record.rows);
    line["bytes"] = record.bytes;
    line["seconds"] = record.seconds;
    if (!record.message.empty()) {
        line["message"] = markedOf(record.message);
    }
    line["options"] = record.options.empty() ? Json::object() : Json::parse(record.options, nullptr, false);
    line["source_size"] = optional(record.sourceSize);
    line["source_mtime_ns"] = optional(record.sourceMtimeNs);
    line["source_sha256"] = record.sourceSha256;
    line["sha256"] = record.sha256;
    line["unread"] = optional(record.unread);
    line["suspect"] = record.suspect;
    if (!record.pages.empty()) {
        Json pages = Json::array();
        for (const auto& [page, sha256] : record.pages) {
            pages.push_back(Json::array({markedOf(page), sha256}));
        }
        line["pages"] = std::move(pages);
    }
    if (!record.warnings.empty()) {
        Json warnings = Json::array();
        for (const auto& warning : record.warnings) {
            warnings.push_back(markedOf(warning));
        }
        line["warnings"] = std::move(warnings);
    }
    return replacedAll(line.dump(-1, ' ', true, Json::error_handler_t::replace), "\\uf7", "\\udc");
}

std::optional<FileRecord> recordOfLine(std::string_view text)
{
    const std::string unmarked = replacedAll(std::string(text), "\\udc", "\\uf7");
    const Json line = Json::parse(unmarked, nullptr, false);
    if (!line.is_object()) {
        return std::nullopt;
    }
    try {
        FileRecord record;
        record.source = bytesOfMarked(line.at("source").get<std::string>());
        record.output = bytesOfMarked(line.at("output").get<std::string>());
        record.status = line.at("status").get<std::string>();
        record.rowsRecovered = optionalOf<std::uint32_t>(line, "rows_recovered");
        record.rows = optionalOf<std::uint32_t>(line, "rows");
        record.bytes = line.value("bytes", std::uint64_t{0});
        record.seconds = line.value("seconds", 0.0);
        record.message = stringOf(line, "message");
        record.options = line.contains("options") ? line["options"].dump() : std::string("{}");
        record.sourceSize = optionalOf<std::uint64_t>(line, "source_size");
        record.sourceMtimeNs = optionalOf<std::int64_t>(line, "source_mtime_ns");
        record.sourceSha256 = line.value("source_sha256", std::string());
        record.sha256 = line.value("sha256", std::string());
        record.unread = optionalOf<std::uint64_t>(line, "unread");
        record.suspect = line.value("suspect", false);
        for (const auto& warning : line.value("warnings", std::vector<std::string>())) {
            record.warnings.push_back(bytesOfMarked(warning));
        }
        if (const auto pages = line.find("pages"); pages != line.end() && pages->is_array()) {
            for (const auto& page : *pages) {
                record.pages.emplace_back(bytesOfMarked(page.at(0).get<std::string>()), page.at(1).get<std::string>());
            }
        }
        return record;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace qrbconv
