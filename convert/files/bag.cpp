#include "qrbconv/bag.hpp"

#include "qrbconv/input_file.hpp"
#include "qrbconv/output_file.hpp"
#include "qrbconv/sha256.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

namespace qrbconv {

namespace {

namespace fs = std::filesystem;

struct Listed {
    std::string path;  // relative to the bag, data/...
    std::string sha256;
    std::uint64_t bytes = 0;
};

std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

// Every regular file below bag/data/, by path; links are not followed.
Result<std::vector<Listed>> listPayload(const fs::path& bag)
{
    std::vector<Listed> files;
    std::error_code error;
    const fs::path payload = bag / kBagPayload;
    if (!fs::exists(payload, error)) {
        return files;
    }
    for (fs::recursive_directory_iterator at(payload, error), end; !error && at != end; at.increment(error)) {
        if (!at->is_regular_file(error) || at->is_symlink(error)) {
            continue;
        }
        const std::string path = at->path().string();
        auto bytes = readInput(path);
        if (!bytes.ok()) {
            return bytes.failure();
        }
        files.push_back({at->path().lexically_relative(bag).generic_string(), sha256Hex(bytes.value()),
                         bytes.value().size()});
    }
    if (error) {
        return Failure{ErrorKind::CannotRead, payload.string(), "cannot list the folder: " + error.message()};
    }
    std::sort(files.begin(), files.end(), [](const Listed& a, const Listed& b) { return a.path < b.path; });
    return files;
}

std::string manifestOf(std::span<const Listed> files)
{
    std::string text;
    for (const auto& file : files) {
        text += file.sha256 + "  " + bagPathText(file.path) + "\n";
    }
    return text;
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string bagPathText(const std::string& path)
{
    std::string text;
    for (const char c : path) {
        switch (c) {
        case '%':
            text += "%25";
            break;
        case '\n':
            text += "%0A";
            break;
        case '\r':
            text += "%0D";
            break;
        default:
            text += c;
        }
    }
    return text;
}

Outcome writeBagTags(const std::string& bag, std::span<const BagSource> sources, const BagSummary& summary)
{
    const fs::path root = bag;
    auto payload = listPayload(root);
    if (!payload.ok()) {
        return payload.failure();
    }
    std::uint64_t octets = 0;
    for (const auto& file : payload.value()) {
        octets += file.bytes;
    }
    // Each tag file with its text, in the order they are written; the tag manifest last.
    std::vector<std::pair<std::string, std::string>> tags;
    tags.emplace_back("bagit.txt", "BagIt-Version: 1.0\nTag-File-Character-Encoding: UTF-8\n");
    tags.emplace_back("manifest-sha256.txt", manifestOf(payload.value()));
    tags.emplace_back("bag-info.txt",
                      "Bagging-Date: " + (summary.date.empty() ? today() : summary.date) + "\n" +
                          "Payload-Oxum: " + std::to_string(octets) + "." + std::to_string(payload.value().size()) +
                          "\n" + "Bag-Software-Agent: " + summary.software + "\n" +
                          "Pages-Converted: " + std::to_string(summary.converted) + "\n" +
                          "Pages-Failed: " + std::to_string(summary.failed) + "\n");
    // Tab-separated, a tab in a path percent-encoded as well.
    const auto field = [](const std::string& path) {
        std::string text;
        for (const char c : bagPathText(path)) {
            text += c == '\t' ? std::string("%09") : std::string(1, c);
        }
        return text;
    };
    std::string mapping = "# source\tsource-sha256\toutput\n";
    for (const auto& source : sources) {
        mapping += field(source.source) + "\t" + source.sha256 + "\t" + field(source.output) + "\n";
    }
    tags.emplace_back("qrb-sources.txt", std::move(mapping));
    std::string tagManifest;
    for (const auto& [name, text] : tags) {
        tagManifest += sha256Hex(bytesOf(text)) + "  " + name + "\n";
    }
    tags.emplace_back("tagmanifest-sha256.txt", std::move(tagManifest));
    for (const auto& [name, text] : tags) {
        if (auto failed = writeOutput((root / name).string(), bytesOf(text), bag)) {
            return failed;
        }
    }
    return std::nullopt;
}

} // namespace qrbconv
