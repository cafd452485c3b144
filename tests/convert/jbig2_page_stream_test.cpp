// The JBIG2 encoder proven by an independent decoder: pages of every shape and kind
// (blank, black, noise, repeated rows for typical prediction, fine dither), both
// polarities, several adaptive templates, and each as a generic region and as symbols,
// each decoded by jbig2dec back to its pixels.

#include "formats/jbig2/at_choice.hpp"
#include "formats/jbig2/generic_region.hpp"
#include "formats/jbig2/page_stream.hpp"
#include "formats/jbig2/segments.hpp"
#include "qrbconv/page_proof.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace qrbconv::test {
namespace {

using jbig2::AtPixels;

struct Pattern {
    const char* name;
    std::function<int(std::uint32_t x, std::uint32_t y, std::mt19937& random)> pixel;
};

const Pattern kPatterns[] = {
    {"blank", [](std::uint32_t, std::uint32_t, std::mt19937&) { return 0; }},
    {"black", [](std::uint32_t, std::uint32_t, std::mt19937&) { return 1; }},
    {"noise", [](std::uint32_t, std::uint32_t, std::mt19937& r) { return static_cast<int>(r() & 1); }},
    {"sparse", [](std::uint32_t, std::uint32_t, std::mt19937& r) { return r() % 23 == 0 ? 1 : 0; }},
    // Bands of equal rows, the first row black: typical prediction on and off again.
    {"bands", [](std::uint32_t x, std::uint32_t y, std::mt19937&) { return (y / 3) % 2 == 0 ? 1 : int((x / 5) % 2); }},
    {"dither", [](std::uint32_t x, std::uint32_t y, std::mt19937&) { return (x * 3 + y * 5) % 7 < 3 ? 1 : 0; }},
};

qrb::Bitmap pageOf(const Pattern& pattern, std::uint32_t width, std::uint32_t height)
{
    std::mt19937 random(width * 131 + height);
    qrb::Bitmap page(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            page.setPixel(x, y, pattern.pixel(x, y, random));
        }
    }
    return page;
}

// A page stream of one generic region coded with `at`.
std::vector<std::uint8_t> streamWith(const qrb::Bitmap& page, const AtPixels& at)
{
    using namespace jbig2;
    std::vector<std::uint8_t> stream;
    appendSegment(stream, 0, SegmentType::PageInformation, pageInformation(page.width, page.height, 0));
    appendSegment(stream, 1, SegmentType::ImmediateGenericRegion,
                  genericRegionData(page.width, page.height, at, encodeGenericRegion({page, false}, at)));
    return stream;
}

TEST(Jbig2PageStream, JbigDecDecodesEveryShapeAndKindOfPageToItsPixels)
{
    for (const Pattern& pattern : kPatterns) {
        for (const std::uint32_t width : {1u, 7u, 8u, 9u, 31u, 64u, 133u}) {
            for (const std::uint32_t height : {1u, 2u, 5u, 40u}) {
                const qrb::Bitmap pixels = pageOf(pattern, width, height);
                for (const bool oneIsBlack : {true, false}) {
                    SCOPED_TRACE(std::string(pattern.name) + " " + std::to_string(width) + " x " +
                                 std::to_string(height) + (oneIsBlack ? ", 1 black" : ", 0 black"));
                    const CodedPage page{pixels, oneIsBlack, 1, 300};
                    EXPECT_FALSE(proveJbig2Stream(jbig2PageStream(page), page, "p"));
                    EXPECT_FALSE(proveJbig2Stream(jbig2GenericStream(page), page, "p"));
                    EXPECT_FALSE(proveJbig2Stream(jbig2SymbolStream(page), page, "p"));
                }
            }
        }
    }
}

TEST(Jbig2PageStream, AdaptivePixelsAnywhereTheCoderTakesThemDecodeToThePixels)
{
    const AtPixels sets[] = {
        jbig2::kNominalAt,
        {{{-8, 0}, {-5, 0}, {8, -1}, {-8, -2}}},
        {{{4, -2}, {-3, -2}, {-8, -1}, {5, -1}}},
        {{{-3, -1}, {3, -1}, {-2, -2}, {2, -2}}},  // the nominal ones swapped about
    };
    // Large enough for long runs of 0xFF bytes and carries in the arithmetic coder.
    const qrb::Bitmap noise = pageOf(kPatterns[2], 600, 120);
    const qrb::Bitmap dither = pageOf(kPatterns[5], 133, 40);
    for (const AtPixels& at : sets) {
        ASSERT_TRUE(jbig2::codableAt(at));
        for (const qrb::Bitmap* pixels : {&noise, &dither}) {
            const CodedPage page{*pixels, true, 1, 0};
            EXPECT_FALSE(proveJbig2Stream(streamWith(*pixels, at), page, "p"))
                << int(at[0].x) << "," << int(at[0].y) << " ...";
        }
    }
}

// Noise that repeats every 5 pixels along the row: only a pixel 5 to the left predicts it,
// which the nominal template lacks; noise without a pattern gains nothing from moving one.
TEST(Jbig2PageStream, AdaptivePixelsMoveOnlyWhereTheyPay)
{
    const Pattern periodic{"periodic", [](std::uint32_t x, std::uint32_t y, std::mt19937&) {
                               return static_cast<int>(((x % 5) * 2654435761u + y * 40503u) >> 13 & 1);
                           }};
    const qrb::Bitmap pixels = pageOf(periodic, 400, 600);
    const AtPixels at = jbig2::chooseAt({pixels, false}).at;
    EXPECT_TRUE(std::find_if(at.begin(), at.end(), [](jbig2::AtPixel p) { return p.x == -5 && p.y == 0; }) != at.end());
    EXPECT_LT(jbig2::encodeGenericRegion({pixels, false}, at).size() * 2,
              jbig2::encodeGenericRegion({pixels, false}, jbig2::kNominalAt).size());
    const CodedPage page{pixels, true, 1, 300};
    EXPECT_FALSE(proveJbig2Stream(jbig2PageStream(page), page, "p"));

    const qrb::Bitmap sparse = pageOf(kPatterns[3], 400, 600);
    const AtPixels kept = jbig2::chooseAt({sparse, false}).at;
    EXPECT_EQ(std::memcmp(&kept, &jbig2::kNominalAt, sizeof kept), 0);
}

// Glyphs placed so that every range of the integer coder is met, in both signs: strips
// far apart and close, a strip's first glyph left of the last strip's, glyphs overlapping
// the one before; a copy of each glyph, a component too large for a glyph beside them, and
// pixels past a byte's end.
TEST(Jbig2PageStream, SymbolsAtEveryDistanceDecodeToThePixels)
{
    qrb::Bitmap pixels(9001, 5200);
    const auto glyph = [&](std::uint32_t x, std::uint32_t y, std::uint32_t kind) {
        for (std::uint32_t dy = 0; dy < 5 + kind; ++dy) {
            for (std::uint32_t dx = 0; dx < 3 + kind % 3; ++dx) {
                pixels.setPixel(x + dx, y + dy, (dx + dy + kind) % 3 != 0 || dy == 0);
            }
        }
    };
    const std::uint32_t places[][3] = {
        {0, 0, 0},       {6, 0, 1},        {9, 1, 2},       {4500, 0, 0},    {8990, 3, 3},  {2, 9, 0},
        {1, 30, 4},      {100, 120, 1},    {30, 500, 2},    {29, 500, 0},    {5000, 4700, 5}, {400, 5190, 3},
        {8995, 5190, 0}, {20, 2000, 1},    {21, 2010, 1},   {8000, 2005, 6}, {7, 3000, 2},
    };
    for (const auto& place : places) {
        glyph(place[0], place[1], place[2]);
    }
    for (std::uint32_t y = 1000; y < 1300; ++y) {  // a frame 300 pixels high: not a glyph
        pixels.setPixel(3000, y, 1);
        pixels.setPixel(3001, y, 1);
    }
    const CodedPage page{pixels, true, 1, 300};
    const std::vector<std::uint8_t> stream = jbig2SymbolStream(page);
    EXPECT_FALSE(proveJbig2Stream(stream, page, "p"));
    EXPECT_LT(stream.size(), 2000u);
    const CodedPage inverted{pixels, false, 1, 300};
    EXPECT_TRUE(proveJbig2Stream(stream, inverted, "p"));
    EXPECT_FALSE(proveJbig2Stream(jbig2SymbolStream(inverted), inverted, "p"));
}

TEST(Jbig2PageStream, OnlyPixelsOutsideTheFixedTemplateAndWithinReachAreCodable)
{
    const struct {
        jbig2::AtPixel pixel;
        bool codable;
    } cases[] = {
        {{-5, 0}, true},   {{-4, 0}, false}, {{0, 0}, false},  {{1, 0}, false}, {{-9, 0}, false},
        {{3, -1}, true},   {{2, -1}, false}, {{-8, -1}, true}, {{9, -1}, false}, {{2, -2}, true},
        {{1, -2}, false},  {{0, -3}, false},
    };
    for (const auto& c : cases) {
        const AtPixels at = {{c.pixel, {-3, -1}, {2, -2}, {-2, -2}}};
        EXPECT_EQ(jbig2::codableAt(at), c.codable) << int(c.pixel.x) << "," << int(c.pixel.y);
    }
}

TEST(Jbig2PageStream, APageOnePixelOffIsAMismatch)
{
    const qrb::Bitmap pixels = pageOf(kPatterns[4], 64, 40);
    qrb::Bitmap other = pixels;
    other.setPixel(63, 39, 1 - other.pixel(63, 39));
    const CodedPage page{pixels, true, 1, 300};
    const std::vector<std::uint8_t> stream = jbig2PageStream(page);
    const Outcome wrong = proveJbig2Stream(stream, {other, true, 1, 300}, "p");
    ASSERT_TRUE(wrong.has_value());
    EXPECT_NE(wrong->message().find("differs from the page at row 39"), std::string::npos) << wrong->message();
    EXPECT_TRUE(proveJbig2Stream(std::span(stream).first(stream.size() / 2), page, "p"));
}

} // namespace
} // namespace qrbconv::test
