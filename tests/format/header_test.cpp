// What each reader takes from the 24-byte header.

#include "format/header.hpp"
#include "records/records.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <array>

namespace qrb {
namespace {

std::array<std::uint8_t, kHeaderSize> header(std::uint8_t flags = 0, std::uint16_t modeWord = 0)
{
    const auto file = test::qrbFile(100, 50, flags, modeWord, {});
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::copy_n(file.begin(), kHeaderSize, bytes.begin());
    return bytes;
}

TEST(Header, RecognitionChecksMagicByte20AndTheRefusedPrefix)
{
    EXPECT_TRUE(isQrbHeader(header()));
    auto lowercase = header();
    lowercase[0] = 'v';
    EXPECT_FALSE(isQrbHeader(lowercase));
    for (int byte20 : {0, 2, 255}) {
        auto h = header();
        h[20] = static_cast<std::uint8_t>(byte20);
        EXPECT_FALSE(isQrbHeader(h));
    }
    auto prefix = header();
    const char text[] = "VESKOCRDocument";
    std::copy_n(text, 15, prefix.begin());
    EXPECT_FALSE(isQrbHeader(prefix));
    prefix[12] = 'E';  // only all 13 bytes refuse
    EXPECT_TRUE(isQrbHeader(prefix));
}

TEST(Header, FlagsByteGivesPolarityOrientationAndRunWidth)
{
    struct Case {
        std::uint8_t flags;
        bool oneIsBlack;
        std::uint32_t orientation;
        bool narrow;
    };
    const Case cases[] = {
        {0x00, false, 4, true}, {0x01, true, 4, true},  {0x0F, true, 4, true},  {0x08, true, 4, true},
        {0xF0, false, 1, false}, {0x10, false, 4, true}, {0x20, false, 1, true}, {0x30, false, 1, true},
        {0x21, true, 1, true},  {0x40, false, 4, false}, {0x80, false, 4, false},
    };
    for (const Case& c : cases) {
        const FlagsByte flags{c.flags};
        EXPECT_EQ(flags.oneIsBlack(), c.oneIsBlack) << int(c.flags);
        EXPECT_EQ(flags.orientationCode(), c.orientation) << int(c.flags);
        EXPECT_EQ(flags.narrowRuns(), c.narrow) << int(c.flags);
    }
    EXPECT_EQ(paletteFor(FlagsByte{0x00}), (Palette{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(paletteFor(FlagsByte{0x01}), (Palette{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));
}

TEST(Header, ModeWordIsLittleEndian)
{
    EXPECT_EQ(parseHeader(header(0, 0x0001)).modeWord.value, 1);
    EXPECT_FALSE(parseHeader(header(0, 0x0001)).modeWord.hasSynthesisFlags());
    EXPECT_TRUE(parseHeader(header(0, 0x0100)).modeWord.hasSynthesisFlags());
    EXPECT_EQ(parseHeader(header(0, 0x0100)).modeWord.value, 256);
    EXPECT_FALSE(ModeWord{0}.carriesVl());
}

TEST(FileInfoRecord, ImageSizeUsesWordPaddedRows)
{
    struct Case {
        std::uint16_t width, height;
        std::uint64_t size;
    };
    for (const Case c : {Case{1, 1, 4}, Case{31, 2, 8}, Case{32, 1, 4}, Case{33, 1, 8}, Case{65, 1, 12},
                         Case{0, 5, 0}, Case{65535, 65535, 8192ull * 65535}}) {
        std::vector<std::uint8_t> record(file_info::kRecordSize, 0xA5);
        FileHeader h;
        h.width = c.width;
        h.height = c.height;
        fillFileInfoRecord(record.data(), h);
        const std::uint64_t size = loadWord(record.data() + file_info::kImageSize) |
                                   std::uint64_t{loadWord(record.data() + file_info::kImageSize + 4)} << 32;
        EXPECT_EQ(size, c.size) << c.width << "x" << c.height;
        // The name takes 17 of its 20 units; the rest stay as they were.
        EXPECT_EQ(record[file_info::kCompression + 32], 0);
        EXPECT_EQ(record[file_info::kCompression + 34], 0xA5);
    }
}

} // namespace
} // namespace qrb
