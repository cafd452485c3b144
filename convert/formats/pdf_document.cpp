#include "formats/pdf_document.hpp"

#include "formats/g4_strip.hpp"
#include "formats/jbig2/page_stream.hpp"

#include "formats/pdf_metadata.hpp"
#include "formats/pdf_text_layer.hpp"
#include "formats/resources.hpp"
#include "formats/source_date.hpp"

#include "qrb/version.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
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

// A stream whose data are made as qpdf writes them.
Object providedStream(QPDF& pdf, std::function<std::vector<std::uint8_t>()> make)
{
    Object stream = Object::newStream(&pdf);
    stream.replaceStreamData(
        [make = std::move(make)](Pipeline* out) {
            const std::vector<std::uint8_t> bytes = make();
            out->write(bytes.data(), bytes.size());
            out->finish();
        },
        Object::newNull(), Object::newNull());
    return stream;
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
    const auto write = [&data, index](Pipeline* out) {
        const auto content = data(index);
        out->write(content->image.data.data(), content->image.data.size());
        out->finish();
    };
    if (page.coding == PdfPages::Jbig2) {
        // JBIG2's 1 is black, which the filter gives as 0, the black of DeviceGray.
        image.replaceStreamData(write, Object::newName("/JBIG2Decode"), Object::newNull());
    } else {
        Object parameters = Object::newDictionary();
        parameters.replaceKey("/K", Object::newInteger(-1));
        parameters.replaceKey("/Columns", Object::newInteger(page.width));
        parameters.replaceKey("/Rows", Object::newInteger(page.height));
        // The coder writes 1 bits as black runs; where the values have 0 black, those runs
        // are the white of the page.
        parameters.replaceKey("/BlackIs1", Object::newBool(!page.oneIsBlack));
        image.replaceStreamData(write, Object::newName("/CCITTFaxDecode"), parameters);
    }
    // Written as they come: qpdf would otherwise try to decode them first, asking for
    // every page twice.
    image.setFilterOnWrite(false);
    return image;
}

// The page's drawing: the image over the whole page, then its words, if any.
Object contentsOf(QPDF& pdf, const PdfPage& page, std::size_t index, const PdfSettings& settings,
                  const PdfPageData& data)
{
    const std::string width = pdfPoints(page.width, settings.dpi);
    const std::string height = pdfPoints(page.height, settings.dpi);
    // The image's unit square scaled to the page; its first row is the top.
    std::string drawing = "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n";
    if (!settings.textLayer) {
        return Object::newStream(&pdf, drawing);
    }
    const PdfPage shape = page;
    const std::uint32_t dpi = settings.dpi;
    return providedStream(pdf, [drawing, shape, dpi, &data, index] {
        const std::string text = drawing + textLayerOf(data(index)->lines, shape.height, dpi);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    });
}

Object pageOf(QPDF& pdf, const PdfPage& page, std::size_t index, const PdfSettings& settings,
              const PdfPageData& data, const Object& font, const Object& associated)
{
    const std::string width = pdfPoints(page.width, settings.dpi);
    const std::string height = pdfPoints(page.height, settings.dpi);
    Object xobjects = Object::newDictionary();
    xobjects.replaceKey("/Im0", imageOf(pdf, page, index, data));
    Object resources = Object::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    if (font.isInitialized()) {
        Object fonts = Object::newDictionary();
        fonts.replaceKey("/F0", font);
        resources.replaceKey("/Font", fonts);
    }
    Object dict = Object::newDictionary();
    dict.replaceKey("/Type", Object::newName("/Page"));
    dict.replaceKey("/MediaBox", Object::parse("[0 0 " + width + " " + height + "]"));
    dict.replaceKey("/Resources", resources);
    dict.replaceKey("/Contents", contentsOf(pdf, page, index, settings, data));
    if (associated.isInitialized()) {
        dict.replaceKey("/AF", Object::newArray({associated}));
    }
    return pdf.makeIndirectObject(dict);
}

// The page's source as an associated file: its Filespec dictionary, the file itself read
// again when it is written.
Object associatedFileOf(QPDF& pdf, const PdfSource& source, std::size_t index, const PdfSourceData& sources)
{
    Object file = providedStream(pdf, [&sources, index] { return sources(index); });
    Object fileDict = file.getDict();
    fileDict.replaceKey("/Type", Object::newName("/EmbeddedFile"));
    fileDict.replaceKey("/Subtype", Object::newName("/image/x-qrb"));
    Object parameters = Object::newDictionary();
    parameters.replaceKey("/Size", Object::newInteger(static_cast<long long>(source.size)));
    parameters.replaceKey("/ModDate", Object::newString(pdfDate(source.modified)));
    parameters.replaceKey("/CheckSum",
                          Object::newString(std::string(source.md5.begin(), source.md5.end())));
    fileDict.replaceKey("/Params", parameters);
    Object embedded = Object::newDictionary();
    embedded.replaceKey("/F", file);
    embedded.replaceKey("/UF", file);
    Object filespec = Object::newDictionary();
    filespec.replaceKey("/Type", Object::newName("/Filespec"));
    filespec.replaceKey("/F", Object::newString(source.name));
    filespec.replaceKey("/UF", Object::newUnicodeString(validUtf8Of(source.name)));
    filespec.replaceKey("/Desc", Object::newUnicodeString("the QRB file of page " + std::to_string(index + 1)));
    filespec.replaceKey("/AFRelationship", Object::newName("/Source"));
    filespec.replaceKey("/EF", embedded);
    return pdf.makeIndirectObject(filespec);
}

// An outline entry and a page label for each page that has a label.
void nameThePages(QPDF& pdf, std::span<const PdfPage> pages, const std::vector<Object>& pageObjects)
{
    Object root = pdf.getRoot();
    Object numbers = Object::newArray();
    std::vector<Object> entries;
    Object outlines = pdf.makeIndirectObject(Object::newDictionary());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].label.empty()) {
            continue;
        }
        const std::string label = validUtf8Of(pages[i].label);
        Object style = Object::newDictionary();
        style.replaceKey("/P", Object::newUnicodeString(label));
        numbers.appendItem(Object::newInteger(static_cast<long long>(i)));
        numbers.appendItem(style);
        Object entry = pdf.makeIndirectObject(Object::newDictionary());
        entry.replaceKey("/Title", Object::newUnicodeString(label));
        entry.replaceKey("/Parent", outlines);
        entry.replaceKey("/Dest", Object::newArray({pageObjects[i], Object::newName("/Fit")}));
        if (!entries.empty()) {
            entry.replaceKey("/Prev", entries.back());
            entries.back().replaceKey("/Next", entry);
        }
        entries.push_back(entry);
    }
    if (entries.empty()) {
        return;
    }
    Object labels = Object::newDictionary();
    labels.replaceKey("/Nums", numbers);
    root.replaceKey("/PageLabels", labels);
    outlines.replaceKey("/Type", Object::newName("/Outlines"));
    outlines.replaceKey("/First", entries.front());
    outlines.replaceKey("/Last", entries.back());
    outlines.replaceKey("/Count", Object::newInteger(static_cast<long long>(entries.size())));
    root.replaceKey("/Outlines", outlines);
}

// The glyphless font: a CID font whose every code is its own Unicode value (ToUnicode)
// and draws the one empty glyph, half an em wide.
Object glyphlessFont(QPDF& pdf)
{
    Object program = Object::newStream(
        &pdf, std::string(reinterpret_cast<const char*>(kGlyphlessFont.data()), kGlyphlessFont.size()));
    program.getDict().replaceKey("/Length1", Object::newInteger(static_cast<long long>(kGlyphlessFont.size())));
    Object descriptor = pdf.makeIndirectObject(Object::parse(
        "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [0 " +
        std::to_string(kGlyphlessAscent - 1000) + " 500 " + std::to_string(kGlyphlessAscent) +
        "] /ItalicAngle 0 /Ascent " + std::to_string(kGlyphlessAscent) + " /Descent " +
        std::to_string(kGlyphlessAscent - 1000) + " /CapHeight " + std::to_string(kGlyphlessAscent) +
        " /StemV 80 >>"));
    descriptor.replaceKey("/FontFile2", program);
    // Every CID drawn with glyph 1: two bytes a CID.
    std::string toGlyph(2 * 65536, '\0');
    for (std::size_t cid = 0; cid < 65536; ++cid) {
        toGlyph[2 * cid + 1] = '\1';
    }
    Object cidFont = pdf.makeIndirectObject(Object::parse(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>"));
    cidFont.replaceKey("/FontDescriptor", descriptor);
    cidFont.replaceKey("/CIDToGIDMap", Object::newStream(&pdf, toGlyph));
    Object font = pdf.makeIndirectObject(Object::parse(
        "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H >>"));
    font.replaceKey("/DescendantFonts", Object::newArray({cidFont}));
    font.replaceKey("/ToUnicode", Object::newStream(&pdf, identityToUnicode()));
    return font;
}

void setOutputIntent(QPDF& pdf)
{
    Object profile = Object::newStream(
        &pdf, std::string(reinterpret_cast<const char*>(kGrayIccProfile.data()), kGrayIccProfile.size()));
    profile.getDict().replaceKey("/N", Object::newInteger(1));
    Object intent = Object::parse("<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (Gray) "
                                  "/Info (Gray) >>");
    intent.replaceKey("/DestOutputProfile", profile);
    pdf.getRoot().replaceKey("/OutputIntents", Object::newArray({pdf.makeIndirectObject(intent)}));
}

void setInformation(QPDF& pdf, const PdfSettings& settings, std::int64_t created)
{
    const std::string tool = std::string("qrbtool ") + qrb::kVersion;
    Object info = pdf.makeIndirectObject(Object::newDictionary());
    info.replaceKey("/Producer", Object::newUnicodeString(tool));
    info.replaceKey("/Creator", Object::newUnicodeString(tool));
    info.replaceKey("/CreationDate", Object::newString(pdfDate(created)));
    info.replaceKey("/ModDate", Object::newString(pdfDate(created)));
    const DocumentMetadata& m = settings.metadata;
    const std::pair<const char*, const std::string*> texts[] = {
        {"/Title", &m.title}, {"/Author", &m.author}, {"/Subject", &m.subject}, {"/Keywords", &m.keywords}};
    for (const auto& [key, text] : texts) {
        if (!text->empty()) {
            info.replaceKey(key, Object::newUnicodeString(*text));
        }
    }
    pdf.getTrailer().replaceKey("/Info", info);
    if (settings.level != PdfA::None) {
        Object metadata = Object::newStream(&pdf, xmpOf(settings.level, m, tool, created));
        metadata.getDict().replaceKey("/Type", Object::newName("/Metadata"));
        metadata.getDict().replaceKey("/Subtype", Object::newName("/XML"));
        pdf.getRoot().replaceKey("/Metadata", metadata);
    }
}

// The document written into `out`. The pages' objects are small; their data are made a
// page at a time as qpdf writes each and let go once written.
Outcome writePdfTo(Pipeline& out, std::span<const PdfPage> pages, const PdfSettings& settings,
                   const PdfPageData& data, const PdfSourceData& sources)
{
    auto created = madeTime();
    if (!created.ok()) {
        return created.failure();
    }
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        const Object font = settings.textLayer ? glyphlessFont(pdf) : Object();
        std::vector<Object> pageObjects;
        Object embedded = Object::newArray();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            Object associated;
            if (pages[i].source) {
                associated = associatedFileOf(pdf, *pages[i].source, i, sources);
                // Name-tree keys in order: the page numbers, zero-padded.
                std::string key = std::to_string(i + 1);
                key.insert(0, 10 - key.size(), '0');
                embedded.appendItem(Object::newString(key));
                embedded.appendItem(associated);
            }
            pageObjects.push_back(pageOf(pdf, pages[i], i, settings, data, font, associated));
            document.addPage(pageObjects.back(), false);
        }
        if (embedded.getArrayNItems() > 0) {
            Object tree = Object::newDictionary();
            tree.replaceKey("/Names", embedded);
            Object names = Object::newDictionary();
            names.replaceKey("/EmbeddedFiles", pdf.makeIndirectObject(tree));
            pdf.getRoot().replaceKey("/Names", names);
        }
        nameThePages(pdf, pages, pageObjects);
        setInformation(pdf, settings, created.value());
        if (settings.level != PdfA::None) {
            setOutputIntent(pdf);
        }
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&out);
        // PDF/A-1 is PDF 1.4, the others 1.7; none has object streams.
        writer.setObjectStreamMode(qpdf_o_disable);
        // Every endstream after an end of line (PDF/A 6.1.7.1); the line end is not in /Length.
        writer.setNewlineBeforeEndstream(true);
        if (settings.level == PdfA::A1b) {
            writer.setMinimumPDFVersion("1.4");
        } else if (settings.level != PdfA::None) {
            writer.setMinimumPDFVersion("1.7");
        }
        // JBIG2Decode came with PDF 1.4: a plain PDF of JBIG2 pages is no older.
        const auto jbig2 = [](const PdfPage& page) { return page.coding == PdfPages::Jbig2; };
        if (std::any_of(pages.begin(), pages.end(), jbig2)) {
            writer.setMinimumPDFVersion("1.4");
        }
        // The /ID from the content, not from the time and the file's name: with
        // SOURCE_DATE_EPOCH set, the same pages give the same bytes.
        writer.setDeterministicID(true);
        writer.write();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        return Failure{ErrorKind::Internal, {}, std::string("PDF writer failed: ") + error.what()};
    }
    return std::nullopt;
}

} // namespace

Outcome writePdf(std::span<const PdfPage> pages, const PdfSettings& settings, const PdfPageData& data,
                 const PdfSourceData& sources, OutputSink& sink)
{
    OutputSinkPipeline out(sink);
    return writePdfTo(out, pages, settings, data, sources);
}

Result<std::vector<std::uint8_t>> writePdfInMemory(const PdfPage& page, const PdfSettings& settings,
                                                   const PdfPageContent& content,
                                                   const std::vector<std::uint8_t>& source)
{
    const auto shared = std::shared_ptr<const PdfPageContent>(&content, [](const PdfPageContent*) {});
    std::vector<std::uint8_t> bytes;
    VectorSink out(bytes);
    if (auto failed = writePdfTo(out, {&page, 1}, settings, [&](std::size_t) { return shared; },
                                 [&](std::size_t) { return source; })) {
        return *failed;
    }
    return bytes;
}

Result<PdfImage> pdfImageOf(const CodedPage& page, PdfPages coding)
{
    if (coding == PdfPages::Jbig2) {
        return PdfImage{coding, jbig2PageStream(page)};
    }
    auto g4 = g4Strip(page);
    if (!g4.ok()) {
        return g4.failure();
    }
    return PdfImage{coding, std::move(g4.value())};
}

Result<std::vector<std::uint8_t>> writePdfPage(const CodedPage& page, const std::string& title)
{
    auto image = pdfImageOf(page, PdfOptions{}.pages);
    if (!image.ok()) {
        return image.failure();
    }
    PdfSettings settings;
    settings.dpi = page.dpi != 0 ? page.dpi : kDefaultDpi;
    settings.metadata.title = title;
    const PdfPageContent content{std::move(image.value()), {}};
    return writePdfInMemory({page.pixels.width, page.pixels.height, page.oneIsBlack, {}, {}, content.image.coding},
                            settings, content, {});
}

} // namespace qrbconv
