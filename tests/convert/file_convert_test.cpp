// One file's conversion in-process: what is written, skipped or refused, and the rows
// known of a damaged file whether or not it is written.

#include "qrbconv/file_convert.hpp"

#include "qrb/encode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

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
    writeFile(dir / "empty.qrb", {});
    writeFile(dir / "notes.txt", std::vector<std::uint8_t>{'h', 'i'});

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
        {"an empty .qrb: a damaged page", {(dir / "empty.qrb").string(), (dir / "empty.png").string(), {}}, false,
         true, 0, ErrorKind::Damaged, false, false},
        {"another file", {(dir / "notes.txt").string(), (dir / "notes.png").string(), {}}, false, false, 0,
         ErrorKind::NotQrb, false, false},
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
            EXPECT_NE(done.failure->message().find(said), std::string::npos) << done.failure->message();
        }
    }
    fs::remove_all(dir);
}

// A page that decodes whole but leaves coded data unread is written, and said suspect.
TEST(ConvertFile, APageThatLeavesCodedDataUnreadIsWrittenAndSuspect)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "qrbconv_file_suspect";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::uint8_t> file = qrb::encode(qrb::Bitmap(64, 40)).file;
    writeFile(dir / "sound.qrb", file);
    file.insert(file.end(), 16, 0xA5);
    writeFile(dir / "padded.qrb", file);
    FileSettings settings;
    settings.hashSource = true;
    const FileConversion sound = convertFile({(dir / "sound.qrb").string(), (dir / "sound.png").string(), {}}, settings);
    EXPECT_FALSE(sound.failure);
    EXPECT_FALSE(sound.suspect);
    EXPECT_EQ(sound.codedBytesUnread, 0u);
    EXPECT_EQ(sound.sourceSha256.size(), 64u);
    EXPECT_EQ(sound.outputSha256.size(), 64u);
    EXPECT_NE(sound.outputSha256, sound.sourceSha256);
    const FileConversion padded = convertFile({(dir / "padded.qrb").string(), (dir / "padded.png").string(), {}}, settings);
    EXPECT_FALSE(padded.failure);
    EXPECT_TRUE(padded.suspect);
    EXPECT_EQ(padded.codedBytesUnread, 16u);
    EXPECT_TRUE(fs::exists(dir / "padded.png"));
}

// A file found in a folder that became a pipe before it was read: refused at once, never
// waited on (nothing writes to the pipe here).
TEST(ConvertFile, AFoundFileThatIsNoLongerRegularIsRefusedWithoutWaiting)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "qrbconv_file_fifo";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path fifo = dir / "page.qrb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PlannedFile file{fifo.string(), (dir / "page.png").string(), dir.string(), "page.qrb", {}, true};
    const FileConversion done = convertFile(file, {});
    ASSERT_TRUE(done.failure);
    EXPECT_EQ(done.failure->kind, ErrorKind::CannotRead);
    EXPECT_NE(done.failure->message().find("not a regular file"), std::string::npos) << done.failure->message();
    EXPECT_FALSE(fs::exists(dir / "page.png"));
}

} // namespace
} // namespace qrbconv::test
