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
    const BagSource sources[] = {{"in/a.qrb", std::string(64, '1'), "data/a.png"},
                                 {"in/sub/b 100%.qrb", std::string(64, '2'), "data/sub/b 100%.png"}};
    ASSERT_FALSE(writeBagTags(bag.string(), sources, {"qrbtool 0.1.0", "2026-12-24", 2, 1}));

    const auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    EXPECT_EQ(qrb::test::fileText(bag / "manifest-sha256.txt"), sha256Hex(bytes("AAA")) + "  data/a.png\n" +
                                                           sha256Hex(bytes("BBBBB")) + "  data/sub/b 100%25.png\n");
    EXPECT_EQ(qrb::test::fileText(bag / "bag-info.txt"), "Bagging-Date: 2026-12-24\nPayload-Oxum: 8.2\n"
                                               "Bag-Software-Agent: qrbtool 0.1.0\nPages-Converted: 2\nPages-Failed: 1\n");
    EXPECT_EQ(qrb::test::fileText(bag / "qrb-sources.txt"), "# source\tsource-sha256\toutput\n"
                                                  "in/a.qrb\t" + std::string(64, '1') + "\tdata/a.png\n"
                                                  "in/sub/b 100%25.qrb\t" + std::string(64, '2') +
                                                      "\tdata/sub/b 100%25.png\n");
    std::string tags;
    for (const char* name : {"bagit.txt", "manifest-sha256.txt", "bag-info.txt", "qrb-sources.txt"}) {
        tags += sha256Hex(bytes(qrb::test::fileText(bag / name))) + "  " + name + "\n";
    }
    EXPECT_EQ(qrb::test::fileText(bag / "tagmanifest-sha256.txt"), tags);
    EXPECT_EQ(qrb::test::fileText(bag / "bagit.txt"), "BagIt-Version: 1.0\nTag-File-Character-Encoding: UTF-8\n");

    // sha256sum reads the manifests as a BagIt tool does, in the bag (no encoded names here).
    fs::remove(bag / "data" / "sub" / "b 100%.png");
    ASSERT_FALSE(writeBagTags(bag.string(), std::span(sources).first(1), {"qrbtool 0.1.0", "2026-12-24", 1, 0}));
    const auto checked = qrb::test::runCommand("cd '" + bag.string() +
                                               "' && sha256sum -c --quiet manifest-sha256.txt tagmanifest-sha256.txt");
    EXPECT_EQ(checked.status, 0) << checked.out;
}

} // namespace
} // namespace qrbconv::test
