// Plans in-process: what a request's files and outputs become, and every request that is
// refused before anything is written, with the kind of its failure.

#include "qrbconv/plan.hpp"

#include "qrb/encode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qrbconv::test {
namespace {

namespace fs = std::filesystem;

class ConvertPlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of each test's own: ctest runs them at the same time.
        root_ = fs::path(::testing::TempDir()) /
                (std::string("qrbconv_plan_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        const auto qrb = qrb::encode(qrb::Bitmap(8, 2)).file;
        for (const char* name : {"scans/a.qrb", "scans/2025/b.bin", "other/a.qrb", "single.qrb"}) {
            write(name, qrb);
        }
        write("scans/notes.txt", std::vector<std::uint8_t>{'h', 'i'});
        fs::create_directories(root_ / "empty");
        write("texts/a.txt", std::vector<std::uint8_t>{'a'});
        fs::create_directories(root_ / "out.png");
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        fs::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string path(const std::string& name) const { return (root_ / name).string(); }

    fs::path root_;
};

TEST_F(ConvertPlan, FoldersAreWalkedAndMirroredWithTheFormatsExtension)
{
    const auto plan = makePlan({{path("scans"), path("single.qrb")}, std::nullopt, path("out"), ImageFormat::Tiff});
    ASSERT_TRUE(plan.ok()) << plan.failure().message();
    const Plan& made = plan.value();
    ASSERT_EQ(made.files.size(), 3U);
    EXPECT_EQ(made.files[0].input, path("scans/2025/b.bin")) << "told by content, sorted by path";
    EXPECT_EQ(made.files[0].output, path("out/2025/b.tif"));
    EXPECT_EQ(made.files[1].output, path("out/a.tif"));
    EXPECT_EQ(made.files[2].output, path("out/single.tif"));
    EXPECT_EQ(made.notQrbSkipped.size(), 1U);
    EXPECT_TRUE(made.fromFolders);
    EXPECT_FALSE(made.document);
}

// A file meant as a page is planned, so that its damage is reported: cut short, or whole
// with its magic or byte 20 damaged. Only the others are skipped, and named.
TEST_F(ConvertPlan, FilesMeantAsPagesArePlannedAndOnlyTheOthersSkipped)
{
    write("cut/empty.qrb", {});
    write("cut/short.bin", {'V', 'E', 'S', 'K', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    write("cut/LOUD.QRB", std::vector<std::uint8_t>(10, 'x'));
    write("cut/long.qrb", std::vector<std::uint8_t>(40, 'x'));  // a whole header, not QRB's, named .qrb
    std::vector<std::uint8_t> flipped{'V', 'E', 'S', 'K'};
    flipped.resize(40, 0);  // the magic, byte 20 not QRB's
    write("cut/flipped.bin", flipped);
    write("cut/notes.txt", {'h', 'i'});
    write("cut/vesk.txt", std::vector<std::uint8_t>(40, 'V'));
    const auto plan = makePlan({{path("cut")}, std::nullopt, path("out"), std::nullopt});
    ASSERT_TRUE(plan.ok()) << plan.failure().message();
    std::vector<std::string> inputs;
    for (const auto& file : plan.value().files) {
        inputs.push_back(file.input);
    }
    EXPECT_EQ(inputs, (std::vector<std::string>{path("cut/LOUD.QRB"), path("cut/empty.qrb"), path("cut/flipped.bin"),
                                                path("cut/long.qrb"), path("cut/short.bin")}));
    EXPECT_EQ(plan.value().notQrbSkipped, (std::vector<std::string>{path("cut/notes.txt"), path("cut/vesk.txt")}));
}

TEST_F(ConvertPlan, FoldersWithoutQrbFilesAreNothingToDoWhenNotRefused)
{
    ConvertRequest request{{path("texts")}, std::nullopt, path("out"), std::nullopt};
    EXPECT_EQ(makePlan(request).failure().kind, ErrorKind::NotQrb);
    request.refuseEmpty = false;
    const auto plan = makePlan(request);
    ASSERT_TRUE(plan.ok()) << plan.failure().message();
    EXPECT_TRUE(plan.value().files.empty());
    EXPECT_EQ(plan.value().notQrbSkipped.size(), 1U);
}

TEST_F(ConvertPlan, OneOutputTakesItsFormatFromItsNameAndManyPagesMakeADocument)
{
    struct Case {
        std::vector<std::string> inputs;
        std::string output;
        std::optional<ImageFormat> format;
        ImageFormat expected;
        bool document;
    };
    const Case cases[] = {
        {{"single.qrb"}, "x.png", std::nullopt, ImageFormat::Png, false},
        {{"single.qrb"}, "-", std::nullopt, ImageFormat::Pbm, false},
        {{"single.qrb"}, "noextension", ImageFormat::Pdf, ImageFormat::Pdf, false},
        {{"single.qrb", "scans/a.qrb"}, "x.pdf", std::nullopt, ImageFormat::Pdf, true},
        {{"scans"}, "x.TIF", ImageFormat::Tiff, ImageFormat::Tiff, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> inputs;
        for (const auto& input : c.inputs) {
            inputs.push_back(path(input));
        }
        const std::string output = c.output == "-" ? "-" : path(c.output);
        const auto plan = makePlan({inputs, output, std::nullopt, c.format});
        ASSERT_TRUE(plan.ok()) << c.output << ": " << plan.failure().message();
        EXPECT_EQ(plan.value().format, c.expected) << c.output;
        EXPECT_EQ(plan.value().document, c.document) << c.output;
        for (const auto& file : plan.value().files) {
            EXPECT_EQ(file.output, output);
        }
    }
}

TEST_F(ConvertPlan, RequestsThatCannotBeCarriedOutAreRefused)
{
    struct Case {
        const char* what;
        ConvertRequest request;
        ErrorKind kind;
        std::string message;  // a part of the message
    };
    const Case cases[] = {
        {"no input", {{}, "x.png", std::nullopt, std::nullopt}, ErrorKind::Invalid, "no input given"},
        {"both outputs", {{path("single.qrb")}, "x.png", path("out"), std::nullopt}, ErrorKind::Invalid,
         "give either -o OUT"},
        {"neither output", {{path("single.qrb")}, std::nullopt, std::nullopt, std::nullopt}, ErrorKind::Invalid,
         "give either -o OUT"},
        {"one page for many", {{path("single.qrb"), path("scans/a.qrb")}, path("x.png"), std::nullopt, std::nullopt},
         ErrorKind::Invalid, "PNG holds one page"},
        {"format against name", {{path("single.qrb")}, path("x.png"), std::nullopt, ImageFormat::Tiff},
         ErrorKind::Invalid, "--format TIFF contradicts the name"},
        {"no format", {{path("single.qrb")}, path("x"), std::nullopt, std::nullopt}, ErrorKind::Invalid,
         "cannot tell the format"},
        {"two for one output", {{path("scans/a.qrb"), path("other/a.qrb")}, std::nullopt, path("out"), std::nullopt},
         ErrorKind::Invalid, "would both be written to " + path("out/a.png")},
        {"standard input into a folder", {{"-"}, std::nullopt, path("out"), std::nullopt}, ErrorKind::Invalid,
         "standard input has no name"},
        {"no QRB file", {{path("empty")}, std::nullopt, path("out"), std::nullopt}, ErrorKind::NotQrb,
         "no QRB file in the folder"},
        {"output a folder", {{path("single.qrb")}, path("out.png"), std::nullopt, std::nullopt},
         ErrorKind::CannotWrite, "is a folder"},
    };
    for (const auto& c : cases) {
        const auto plan = makePlan(c.request);
        ASSERT_FALSE(plan.ok()) << c.what;
        EXPECT_EQ(plan.failure().kind, c.kind) << c.what;
        EXPECT_NE(plan.failure().message().find(c.message), std::string::npos) << c.what << ": " << plan.failure().message();
    }
}

} // namespace
} // namespace qrbconv::test
