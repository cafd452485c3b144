#include "pdf_document.hpp"

#include "g4_strip.hpp"

#include "qrb/version.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <exception>

namespace qrbtool {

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

void setInformation(QPDF& pdf, const PdfSettings& settings)
{
    Object info = pdf.makeIndirectObject(Object::newDictionary());
    info.replaceKey("/Producer", Object::newUnicodeString(std::string("qrbtool ") + qrb::kVersion));
    info.replaceKey("/CreationDate", Object::newString(QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time())));
    if (!settings.title.empty()) {
        info.replaceKey("/Title", Object::newUnicodeString(settings.title));
    }
    pdf.getTrailer().replaceKey("/Info", info);
}

} // namespace

Result<std::vector<std::uint8_t>> writePdf(std::span<const PdfPage> pages, const PdfSettings& settings,
                                           const PdfPageData& data)
{
    std::vector<std::uint8_t> bytes;
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            document.addPage(pageOf(pdf, pages[i], settings.dpi, imageOf(pdf, pages[i], i, data)), false);
        }
        setInformation(pdf, settings);
        VectorSink sink(bytes);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&sink);
        writer.write();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        return Failure{ExitStatus::Internal, std::string("PDF writer failed: ") + error.what()};
    }
    return bytes;
}

Result<std::vector<std::uint8_t>> writePdfPage(const CodedPage& page, const std::string& title)
{
    auto g4 = g4Strip(page);
    if (!g4.ok()) {
        return g4.failure();
    }
    const PdfPage shape{page.pixels.width, page.pixels.height, page.oneIsBlack};
    const PdfSettings settings{page.dpi != 0 ? page.dpi : kDefaultDpi, title};
    return writePdf({&shape, 1}, settings, [&](std::size_t) { return g4.value(); });
}

} // namespace qrbtool
