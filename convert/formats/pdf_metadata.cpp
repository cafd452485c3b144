#include "formats/pdf_metadata.hpp"

#include <cstdio>
#include <ctime>

namespace qrbconv {

namespace {

std::tm utcOf(std::int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    return utc;
}

// The time in UTC as `format` (a printf format of year, month, day, hour, minute, second).
std::string utcText(std::int64_t seconds, const char* format)
{
    const std::tm t = utcOf(seconds);
    char text[64];
    std::snprintf(text, sizeof text, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

} // namespace

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default:
            // XML 1.0 has no control characters but these three.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
                out += c;
            }
        }
    }
    return out;
}

std::string pdfNumber(double value, int places)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    std::string number = text;
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.') {
            number.pop_back();
        }
    }
    return number == "-0" ? "0" : number;
}

std::string pdfPoints(std::uint32_t pixels, std::uint32_t dpi) { return pdfNumber(72.0 * pixels / dpi, 4); }

std::string pdfDate(std::int64_t seconds)
{
    return utcText(seconds, "D:%04d%02d%02d%02d%02d%02dZ");
}

std::string xmpDate(std::int64_t seconds)
{
    return utcText(seconds, "%04d-%02d-%02dT%02d:%02d:%02dZ");
}

std::string xmpOf(PdfA level, const DocumentMetadata& metadata, const std::string& tool, std::int64_t created)
{
    const char part = level == PdfA::A1b ? '1' : level == PdfA::A3b ? '3' : '2';
    const std::string date = xmpDate(created);
    std::string x = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                    "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
                    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                    "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
    x += std::string("<pdfaid:part>") + part + "</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n";
    x += "<dc:format>application/pdf</dc:format>\n";
    if (!metadata.title.empty()) {
        x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlEscaped(metadata.title) +
             "</rdf:li></rdf:Alt></dc:title>\n";
    }
    if (!metadata.author.empty()) {
        x += "<dc:creator><rdf:Seq><rdf:li>" + xmlEscaped(metadata.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    }
    if (!metadata.subject.empty()) {
        x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlEscaped(metadata.subject) +
             "</rdf:li></rdf:Alt></dc:description>\n";
    }
    if (!metadata.keywords.empty()) {
        x += "<pdf:Keywords>" + xmlEscaped(metadata.keywords) + "</pdf:Keywords>\n";
    }
    x += "<pdf:Producer>" + xmlEscaped(tool) + "</pdf:Producer>\n";
    x += "<xmp:CreatorTool>" + xmlEscaped(tool) + "</xmp:CreatorTool>\n";
    x += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n<xmp:ModifyDate>" + date +
         "</xmp:ModifyDate>\n<xmp:MetadataDate>" + date + "</xmp:MetadataDate>\n";
    x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>\n";
    return x;
}

} // namespace qrbconv
