// Every path of the repository that the README and docs/*.md name exists, so that the
// documentation follows files that move.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace qrb::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = QRB_SOURCE_DIR;

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Paths below the repository's top folders; one inside a longer path (build/bench/...) is
// a build output, not a repository path.
std::vector<std::string> namedPaths(const std::string& text)
{
    static const std::regex path(
        R"((include|src|convert|tools|filter|python|js|web|tests|bench|fuzz|docs|samples|testdata|scripts|cmake)/[A-Za-z0-9_./-]*)");
    std::vector<std::string> paths;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), path); it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<std::size_t>(it->position());
        if (at > 0) {
            const char before = text[at - 1];
            if (std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '/' || before == '.' ||
                before == '-' || before == '$' || before == '}') {
                continue;
            }
        }
        std::string found = it->str();
        while (!found.empty() && (found.back() == '.' || found.back() == ',')) {
            found.pop_back();  // the end of a sentence
        }
        paths.push_back(found);
    }
    return paths;
}

TEST(DocumentationPaths, EveryRepositoryPathTheDocsNameExists)
{
    std::vector<fs::path> documents{kSource / "README.md"};
    for (const auto& entry : fs::directory_iterator(kSource / "docs")) {
        if (entry.path().extension() == ".md") {
            documents.push_back(entry.path());
        }
    }
    ASSERT_GT(documents.size(), 5U);
    for (const auto& document : documents) {
        const std::string text = readText(document);
        ASSERT_FALSE(text.empty()) << document;
        for (const auto& named : namedPaths(text)) {
            EXPECT_TRUE(fs::exists(kSource / named)) << fs::relative(document, kSource).string() << " names " << named;
        }
    }
}

TEST(DocumentationPaths, OnlyPathsOfTheRepositoryAreTaken)
{
    const auto paths = namedPaths("see src/entropy/read_symbol.hpp, build/bench/decode/x and docs/qrbtool.md.");
    EXPECT_EQ(paths, (std::vector<std::string>{"src/entropy/read_symbol.hpp", "docs/qrbtool.md"}));
}

} // namespace
} // namespace qrb::test
