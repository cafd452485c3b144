// One file's conversion in-process: what is written, skipped or refused, and the rows
// known of a damaged file whether or not it is written.

#include "qrbconv/file_convert.hpp"

#include "qrb/encode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qrbconv::test {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ConvertFile, WritesSkipsAndRefusesAsAsked)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "qrbconv_file";
    fs::remove_all(dir);
    fs::create_directories(dir);
    qrb::Bitmap page(64, 40);
    for (std::uint32_t y = 0; y < page.height; ++y) {
        page.setPixel((y * 13) % page.width, y, 1);
    }
    const std::vector<std::uint8_t> whole = qrb::encode(page).file;
    writeFile(dir / "whole.qrb", whole);
    writeFile(dir / "cut.qrb", std::span(whole).first(whole.size() / 2));
    const PlannedFile fresh{(dir / "whole.qrb").string(), (dir / "whole.png").string(), {}};
    const PlannedFile damaged{(dir / "cut.qrb").string(), (dir / "cut.png").string(), {}};

    struct Case {
        const char* what;
        PlannedFile file;
        bool skipExisting;
        bool keepPartial;
        std::uint64_t maxPixels;
        std::optional<ErrorKind> kind;
        bool skipped;
        bool written;
    };
    const Case cases[] = {
        {"a sound file", fresh, false, false, 0, std::nullopt, false, true},
        {"its whole output left alone", fresh, true, false, 0, std::nullopt, true, false},
        {"over the pixel limit", fresh, false, false, 100, ErrorKind::Refused, false, false},
        {"damaged", damaged, false, false, 0, ErrorKind::Damaged, false, false},
        {"damaged, kept", damaged, false, true, 0, ErrorKind::Damaged, false, true},
        {"not there", {(dir / "none.qrb").string(), (dir / "none.png").string(), {}}, false, false, 0,
         ErrorKind::CannotRead, false, false},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        const auto before = fs::last_write_time(c.file.output, ignored);
        if (!c.skipped) {
            fs::remove(c.file.output, ignored);
        }
        FileSettings settings;
        settings.page.format = ImageFormat::Png;
        settings.page.keepPartial = c.keepPartial;
        settings.page.maxPixels = c.maxPixels;
        settings.skipExisting = c.skipExisting;
        const FileConversion done = convertFile(c.file, settings);
        EXPECT_EQ(done.failure ? std::optional(done.failure->kind) : std::nullopt, c.kind) << c.what;
        EXPECT_EQ(done.skipped, c.skipped) << c.what;
        EXPECT_EQ(fs::exists(c.file.output), c.written || c.skipped) << c.what;
        EXPECT_EQ(done.bytes > 0, c.written) << c.what;
        if (c.written) {
            EXPECT_EQ(fs::file_size(c.file.output), done.bytes) << c.what;
        }
        if (c.skipped) {
            EXPECT_EQ(fs::last_write_time(c.file.output), before) << c.what;
        }
        if (c.file.input == damaged.input) {
            ASSERT_TRUE(done.rowsDecoded && done.rowsExpected) << c.what;
            EXPECT_LT(*done.rowsDecoded, *done.rowsExpected) << c.what;
            const std::string said = c.keepPartial ? "the recovered rows written to" : "nothing written";
            EXPECT_NE(done.failure->message.find(said), std::string::npos) << done.failure->message;
        }
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace qrbconv::test
