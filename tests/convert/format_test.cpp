// Each format of the conversion library in-process: a page written, told by its name and
// its first bytes, read back to the same pixels, and whole only when complete.

#include "qrbconv/existing_output.hpp"
#include "qrbconv/format.hpp"
#include "qrbconv/format_io.hpp"
#include "qrbconv/page.hpp"

#include "qrb/encode.hpp"
#include "qrb/info.hpp"

#include "pdf_file_structure.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qrbconv::test {
namespace {

namespace fs = std::filesystem;

struct FormatCase {
    ImageFormat format;
    const char* key;
    bool readable;    // PDF is written only
    bool checksSize;  // a PDF's page size depends on the resolution: only its structure counts
};

const FormatCase kFormats[] = {
    {ImageFormat::Png, "png", true, true},
    {ImageFormat::Tiff, "tiff", true, true},
    {ImageFormat::Pbm, "pbm", true, true},
    {ImageFormat::Pdf, "pdf", false, false},
};

// A page with an edge that is not a multiple of 8 and rows that differ.
qrb::Bitmap testPage()
{
    qrb::Bitmap page(37, 23);
    for (std::uint32_t y = 0; y < page.height; ++y) {
        for (std::uint32_t x = 0; x < page.width; ++x) {
            page.setPixel(x, y, (x * 7 + y * 3) % 5 == 0 || x == y);
        }
    }
    return page;
}

void writeFile(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ConvertFormats, EachWritesReadsBackAndIsWholeOnlyWhenComplete)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "qrbconv_formats";
    fs::create_directories(dir);
    const qrb::Bitmap page = testPage();
    for (const bool oneIsBlack : {true, false}) {
        // The QRB file holds the pixel values; which is black is its polarity.
        qrb::Bitmap coded = page;
        if (!oneIsBlack) {
            for (auto& byte : coded.bits) {
                byte = static_cast<std::uint8_t>(~byte);
            }
        }
        const qrb::EncodeResult encoded = qrb::encode(coded, {.oneIsBlack = oneIsBlack});
        ASSERT_EQ(encoded.status, qrb::EncodeStatus::Ok) << encoded.message;
        const qrb::FileInfo info = *qrb::describe(encoded.file);
        for (const auto& c : kFormats) {
            SCOPED_TRACE(std::string(c.key) + (oneIsBlack ? ", 1 is black" : ", 0 is black"));
            EXPECT_EQ(formatNamed(c.key), c.format);
            const fs::path path = dir / ("page" + std::string(extensionOf(c.format)));
            EXPECT_EQ(formatOfPath(path.string()), c.format);

            PageOptions options;
            options.format = c.format;
            auto converted = convertPage(encoded.file, "page.qrb", options);
            ASSERT_TRUE(converted.ok()) << converted.failure().message();
            const std::vector<std::uint8_t>& image = converted.value().image;
            EXPECT_EQ(sniffFormat(image), c.format == ImageFormat::Pdf ? std::nullopt : std::optional(c.format));
            if (c.format == ImageFormat::Pdf) {
                EXPECT_EQ(qrb::test::pdfFileStructureFaults(std::string_view(
                              reinterpret_cast<const char*>(image.data()), image.size())),
                          std::vector<std::string>{});
            }

            writeFile(path, image);
            EXPECT_TRUE(isWholeOutput(path.string(), c.format, info));
            qrb::FileInfo other = info;
            other.height += 1;
            EXPECT_EQ(isWholeOutput(path.string(), c.format, other), !c.checksSize) << "another page's size";
            writeFile(path, std::span(image).first(image.size() / 2));
            EXPECT_FALSE(isWholeOutput(path.string(), c.format, info)) << "cut in half";
            // Cut by a few bytes: what is lost may be data the file points to (a TIFF's tag
            // data after its strips), not the part of it read first. A PDF's last line end
            // alone it can lose.
            for (std::size_t cut = 2; cut <= 64; ++cut) {
                writeFile(path, std::span(image).first(image.size() - cut));
                EXPECT_FALSE(isWholeOutput(path.string(), c.format, info)) << "cut by " << cut << " bytes";
            }

            const FormatIo& io = ioOf(c.format);
            EXPECT_EQ(io.format, c.format);
            EXPECT_EQ(io.read != nullptr, c.readable);
            if (io.read != nullptr) {
                auto back = io.read(image, "page");
                ASSERT_TRUE(back.ok()) << back.failure().message();
                ASSERT_TRUE(back.value().black.has_value());
                EXPECT_EQ(*back.value().black, page) << "black stays black";
            }
        }
    }
    fs::remove_all(dir);
}

TEST(ConvertFormats, TheTableNamesEachFormatOnceWithItsOwnExtension)
{
    ASSERT_EQ(formatIoTable().size(), formatTable().size());
    for (const auto& row : formatTable()) {
        EXPECT_EQ(formatNamed(row.key), row.format);
        EXPECT_EQ(formatOfPath("a/b" + std::string(row.extension)), row.format);
        EXPECT_EQ(&rowOf(row.format), &row);
    }
    EXPECT_EQ(formatNamed("TIF"), ImageFormat::Tiff);
    EXPECT_EQ(formatNamed("gif"), std::nullopt);
    EXPECT_EQ(formatOfPath("a.png/b"), std::nullopt) << "a dot in a folder's name is no extension";
}

} // namespace
} // namespace qrbconv::test
