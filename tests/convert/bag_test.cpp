// A bag's tag files: every payload file listed with its SHA-256 (what `sha256sum -c`
// checks inside the bag), the tag files in the tag manifest, the Payload-Oxum, the
// sources' tag file, and paths that need encoding.

#include "qrbconv/bag.hpp"

#include "qrbconv/sha256.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qrbconv::test {
namespace {

namespace fs = std::filesystem;

TEST(Bag, ListsEveryPayloadFileAndEveryTagFile)
{
    const fs::path bag = fs::path(::testing::TempDir()) / "qrbconv_bag";
    fs::remove_all(bag);
    fs::create_directories(bag / "data" / "sub");
    std::ofstream(bag / "data" / "a.png") << "AAA";
    std::ofstream(bag / "data" / "sub" / "b 100%.png") << "BBBBB";
    const auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    BagContents contents;
    contents.outputs = {{"data/sub/b 100%.png", sha256Hex(bytes("BBBBB")), 5}, {"data/a.png", sha256Hex(bytes("AAA")), 3}};
    contents.sources = {{"in/a.qrb", std::string(64, '1'), "data/a.png"},
                        {"in/sub/b 100%.qrb", std::string(64, '2'), "data/sub/b 100%.png"}};
    contents.failures = {{"in/c\td.qrb", "damaged", "in/c\td.qrb: coded data end early"}};
    ASSERT_FALSE(writeBagTags(bag.string(), contents, {"qrbtool 0.1.0", "2026-12-24", 2, 1}, false));

    EXPECT_EQ(qrb::test::fileText(bag / "manifest-sha256.txt"), sha256Hex(bytes("AAA")) + "  data/a.png\n" +
                                                           sha256Hex(bytes("BBBBB")) + "  data/sub/b 100%25.png\n");
    EXPECT_EQ(qrb::test::fileText(bag / "bag-info.txt"), "Bagging-Date: 2026-12-24\nPayload-Oxum: 8.2\n"
                                               "Bag-Software-Agent: qrbtool 0.1.0\nPages-Converted: 2\nPages-Failed: 1\n");
    EXPECT_EQ(qrb::test::fileText(bag / "qrb-sources.txt"), "# source\tsource-sha256\toutput\n"
                                                  "in/a.qrb\t" + std::string(64, '1') + "\tdata/a.png\n"
                                                  "in/sub/b 100%25.qrb\t" + std::string(64, '2') +
                                                      "\tdata/sub/b 100%25.png\n");
    EXPECT_EQ(qrb::test::fileText(bag / "qrb-failures.txt"), "# source\tstatus\treason\n"
                                                   "in/c%09d.qrb\tdamaged\tin/c%09d.qrb: coded data end early\n");
    std::string tags;
    for (const char* name : {"bagit.txt", "manifest-sha256.txt", "bag-info.txt", "qrb-sources.txt", "qrb-failures.txt"}) {
        tags += sha256Hex(bytes(qrb::test::fileText(bag / name))) + "  " + name + "\n";
    }
    EXPECT_EQ(qrb::test::fileText(bag / "tagmanifest-sha256.txt"), tags);
    EXPECT_EQ(qrb::test::fileText(bag / "bagit.txt"), "BagIt-Version: 1.0\nTag-File-Character-Encoding: UTF-8\n");

    // sha256sum reads the manifests as a BagIt tool does, in the bag (no encoded names here).
    fs::remove(bag / "data" / "sub" / "b 100%.png");
    contents.outputs.erase(contents.outputs.begin());
    contents.sources.pop_back();
    ASSERT_FALSE(writeBagTags(bag.string(), contents, {"qrbtool 0.1.0", "2026-12-24", 1, 0}, false));
    const auto checked = qrb::test::runCommand("cd '" + bag.string() +
                                               "' && sha256sum -c --quiet manifest-sha256.txt tagmanifest-sha256.txt");
    EXPECT_EQ(checked.status, 0) << checked.out;
}

// Anything under data/ that the record does not vouch for: a file no run made, a link, an
// output of a source since removed. The bag is refused (its tag files gone) or, when asked,
// tidied.
TEST(Bag, StraysAreRefusedOrRemoved)
{
    const fs::path bag = fs::path(::testing::TempDir()) / "qrbconv_bag_strays";
    for (const bool remove : {false, true}) {
        fs::remove_all(bag);
        fs::create_directories(bag / "data" / "old");
        std::ofstream(bag / "data" / "a.png") << "AAA";
        std::ofstream(bag / "data" / "old" / "gone.png") << "from a source removed since";
        fs::create_symlink("a.png", bag / "data" / "link.png");
        std::ofstream(bag / "tagmanifest-sha256.txt") << "from an earlier run\n";
        BagContents contents;
        contents.outputs = {{"data/a.png", std::string(64, 'a'), 3}};
        const auto failed = writeBagTags(bag.string(), contents, {"qrbtool 0.1.0", "2026-12-24", 1, 0}, remove);
        if (remove) {
            EXPECT_FALSE(failed);
            EXPECT_FALSE(fs::exists(fs::symlink_status(bag / "data" / "link.png")));
            EXPECT_FALSE(fs::exists(bag / "data" / "old" / "gone.png"));
            EXPECT_TRUE(fs::exists(bag / "data" / "a.png"));
            EXPECT_TRUE(fs::exists(bag / "manifest-sha256.txt"));
        } else {
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->kind, ErrorKind::CannotWrite);
            EXPECT_NE(failed->message().find("data/link.png, data/old/gone.png"), std::string::npos) << failed->message();
            EXPECT_FALSE(fs::exists(bag / "tagmanifest-sha256.txt"));
            EXPECT_TRUE(fs::exists(bag / "data" / "old" / "gone.png"));
        }
    }
}

} // namespace
} // namespace qrbconv::test
