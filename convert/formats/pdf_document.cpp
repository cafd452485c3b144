#include "formats/pdf_document.hpp"

#include "formats/g4_strip.hpp"
#include "formats/source_date.hpp"

#include "qrb/version.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <cstdlib>
#include <ctime>
#include <exception>
#include <stdexcept>

namespace qrbconv {

namespace {

using Object = QPDFObjectHandle;

// qpdf's output appended to a vector.
class VectorSink : public Pipeline {
public:
    explicit VectorSink(std::vector<std::uint8_t>& bytes) : Pipeline("memory", nullptr), bytes_(bytes) {}
    void write(unsigned char const* data, size_t length) override { bytes_.insert(bytes_.end(), data, data + length); }
    void finish() override {}

private:
    std::vector<std::uint8_t>& bytes_;
};

// qpdf's output written into a sink in pieces of 64 KiB. The first failed write stops qpdf
// by an exception; whatever comes after, as qpdf unwinds, is dropped, and finish(), which
// qpdf may call from a destructor, never throws. The sink keeps why.
class OutputSinkPipeline : public Pipeline {
public:
    explicit OutputSinkPipeline(OutputSink& sink) : Pipeline("output", nullptr), sink_(sink) { buffer_.reserve(kSize); }
    void write(unsigned char const* data, size_t length) override
    {
        if (sink_.error() != 0) {
            return;
        }
        if (buffer_.size() + length > kSize) {
            flush();
        }
        if (length >= kSize) {
            sink_.write({data, length});
        } else {
            buffer_.insert(buffer_.end(), data, data + length);
        }
        if (sink_.error() != 0) {
            throw std::runtime_error("the output cannot be written");
        }
    }
    void finish() override { flush(); }

private:
    static constexpr std::size_t kSize = 1 << 16;
    void flush()
    {
        sink_.write(buffer_);
        buffer_.clear();
    }
    OutputSink& sink_;
    std::vector<std::uint8_t> buffer_;
};

// Points (1/72 inch) for `pixels` at `dpi`, to four places.
Object points(std::uint32_t pixels, std::uint32_t dpi)
{
    return Object::newReal(72.0 * pixels / dpi, 4, true);
}

Object imageOf(QPDF& pdf, const PdfPage& page, std::size_t index, const PdfPageData& data)
{
    Object image = Object::newStream(&pdf);
    Object dict = image.getDict();
    dict.replaceKey("/Type", Object::newName("/XObject"));
    dict.replaceKey("/Subtype", Object::newName("/Image"));
    dict.replaceKey("/Width", Object::newInteger(page.width));
    dict.replaceKey("/Height", Object::newInteger(page.height));
    dict.replaceKey("/ColorSpace", Object::newName("/DeviceGray"));
    dict.replaceKey("/BitsPerComponent", Object::newInteger(1));
    Object parameters = Object::newDictionary();
    parameters.replaceKey("/K", Object::newInteger(-1));
    parameters.replaceKey("/Columns", Object::newInteger(page.width));
    parameters.replaceKey("/Rows", Object::newInteger(page.height));
    // The coder writes 1 bits as black runs; where the values have 0 black, those runs
    // are the white of the page.
    parameters.replaceKey("/BlackIs1", Object::newBool(!page.oneIsBlack));
    image.replaceStreamData(
        [&data, index](Pipeline* out) {
            const std::vector<std::uint8_t> bytes = data(index);
            out->write(bytes.data(), bytes.size());
            out->finish();
        },
        Object::newName("/CCITTFaxDecode"), parameters);
    // Written as they come: qpdf would otherwise try to decode them first, asking for
    // every page twice.
    image.setFilterOnWrite(false);
    return image;
}

Object pageOf(QPDF& pdf, const PdfPage& page, std::uint32_t dpi, Object image)
{
    Object width = points(page.width, dpi);
    Object height = points(page.height, dpi);
    // The image's unit square scaled to the page; its first row is the top.
    const std::string drawing = "q " + width.unparse() + " 0 0 " + height.unparse() + " 0 0 cm /Im0 Do Q\n";
    Object xobjects = Object::newDictionary();
    xobjects.replaceKey("/Im0", image);
    Object resources = Object::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    Object dict = Object::newDictionary();
    dict.replaceKey("/Type", Object::newName("/Page"));
    dict.replaceKey("/MediaBox", Object::newArray({Object::newInteger(0), Object::newInteger(0), width, height}));
    dict.replaceKey("/Resources", resources);
    dict.replaceKey("/Contents", Object::newStream(&pdf, drawing));
    return pdf.makeIndirectObject(dict);
}

// SOURCE_DATE_EPOCH's time in UTC when it is set, else now in local time.
Result<QUtil::QPDFTime> creationTime()
{
    auto epoch = sourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
    if (!epoch.ok()) {
        return epoch.failure();
    }
    if (!epoch.value()) {
        return QUtil::get_current_qpdf_time();
    }
    const auto seconds = static_cast<std::time_t>(*epoch.value());
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    return QUtil::QPDFTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0);
}

void setInformation(QPDF& pdf, const PdfSettings& settings, const QUtil::QPDFTime& created)
{
    Object info = pdf.makeIndirectObject(Object::newDictionary());
    info.replaceKey("/Producer", Object::newUnicodeString(std::string("qrbtool ") + qrb::kVersion));
    info.replaceKey("/CreationDate", Object::newString(QUtil::qpdf_time_to_pdf_time(created)));
    if (!settings.title.empty()) {
        info.replaceKey("/Title", Object::newUnicodeString(settings.title));
    }
    pdf.getTrailer().replaceKey("/Info", info);
}

// The document written into `out`. The pages' objects are small; their image data are
// made one page at a time as qpdf writes each and let go once written.
Outcome writePdfTo(Pipeline& out, std::span<const PdfPage> pages, const PdfSettings& settings,
                   const PdfPageData& data)
{
    auto created = creationTime();
    if (!created.ok()) {
        return created.failure();
    }
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            document.addPage(pageOf(pdf, pages[i], settings.dpi, imageOf(pdf, pages[i], i, data)), false);
        }
        setInformation(pdf, settings, created.value());
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&out);
        // The /ID from the content, not from the time and the file's name: with
        // SOURCE_DATE_EPOCH set, the same pages give the same bytes.
        writer.setDeterministicID(true);
        writer.write();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        return Failure{ErrorKind::Internal, std::string("PDF writer failed: ") + error.what()};
    }
    return std::nullopt;
}

} // namespace

Outcome writePdf(std::span<const PdfPage> pages, const PdfSettings& settings, const PdfPageData& data,
                 OutputSink& sink)
{
    OutputSinkPipeline out(sink);
    return writePdfTo(out, pages, settings, data);
}

Result<std::vector<std::uint8_t>> writePdfPage(const CodedPage& page, const std::string& title)
{
    auto g4 = g4Strip(page);
    if (!g4.ok()) {
        return g4.failure();
    }
    const PdfPage shape{page.pixels.width, page.pixels.height, page.oneIsBlack};
    const PdfSettings settings{page.dpi != 0 ? page.dpi : kDefaultDpi, title};
    std::vector<std::uint8_t> bytes;
    VectorSink out(bytes);
    if (auto failed = writePdfTo(out, {&shape, 1}, settings, [&](std::size_t) { return g4.value(); })) {
        return *failed;
    }
    return bytes;
}

} // namespace qrbconv
