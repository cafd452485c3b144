// Proof of an output: each format's file read back matches the page it was written from,
// in both polarities and both row orders, and a page one pixel off is a mismatch that
// names the output; a document page's G4 strip the same.

#include "qrbconv/page_proof.hpp"

#include "qrbconv/format_io.hpp"
#include "formats/g4_strip.hpp"

#include <gtest/gtest.h>

namespace qrbconv::test {
namespace {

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

TEST(PageProof, AnOutputMatchesItsPageAndOnePixelOffDoesNot)
{
    const qrb::Bitmap pixels = testPage();
    qrb::Bitmap other = pixels;
    other.setPixel(36, 22, 1 - other.pixel(36, 22));
    for (const ImageFormat format : {ImageFormat::Png, ImageFormat::Tiff, ImageFormat::Pbm, ImageFormat::Pdf}) {
        for (const bool oneIsBlack : {true, false}) {
            for (const std::uint32_t orientation : {1u, 4u}) {
                SCOPED_TRACE(std::string(nameOf(format)) + (oneIsBlack ? ", 1 black" : ", 0 black") + ", orientation " +
                             std::to_string(orientation));
                const CodedPage page{pixels, oneIsBlack, orientation, 300};
                auto file = ioOf(format).write(page, "");
                ASSERT_TRUE(file.ok()) << file.failure().message();
                EXPECT_FALSE(proveImage(format, file.value(), page, "out"));
                const Outcome wrong = proveImage(format, file.value(), {other, oneIsBlack, orientation, 300}, "out");
                ASSERT_TRUE(wrong.has_value());
                EXPECT_EQ(wrong->kind, ErrorKind::Internal);
                EXPECT_EQ(wrong->message().rfind("out: internal error: the output read back", 0), 0u) << wrong->message();
                EXPECT_TRUE(proveImage(format, std::span(file.value()).first(file.value().size() / 2), page, "out"));
            }
        }
    }
}

TEST(PageProof, ADocumentPagesStripMatchesItsPage)
{
    const qrb::Bitmap pixels = testPage();
    const CodedPage page{pixels, true, 1, 0};
    auto strip = g4Strip(page);
    ASSERT_TRUE(strip.ok()) << strip.failure().message();
    EXPECT_FALSE(proveG4Strip(strip.value(), page, "p.qrb"));
    std::vector<std::uint8_t> flipped = strip.value();
    flipped[flipped.size() / 2] ^= 0x10;
    EXPECT_TRUE(proveG4Strip(flipped, page, "p.qrb"));
}

} // namespace
} // namespace qrbconv::test
