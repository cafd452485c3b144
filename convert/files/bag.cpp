#include "qrbconv/bag.hpp"

#include "qrbconv/input_file.hpp"
#include "qrbconv/output_file.hpp"
#include "qrbconv/sha256.hpp"

#include <algorithm>
#include <set>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

namespace qrbconv {

namespace {

namespace fs = std::filesystem;

std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

constexpr const char* kTagFiles[] = {"bagit.txt", "manifest-sha256.txt", "bag-info.txt", "qrb-sources.txt",
                                     "qrb-failures.txt", "tagmanifest-sha256.txt"};

// Everything below bag/data/ but its folders that is not one of `outputs`, by path from
// the bag; links are neither followed nor taken for outputs.
Result<std::vector<std::string>> straysOf(const fs::path& bag, std::span<const BagOutput> outputs)
{
    std::set<std::string> vouched;
    for (const auto& output : outputs) {
        vouched.insert(output.path);
    }
    std::vector<std::string> strays;
    std::error_code error;
    const fs::path payload = bag / kBagPayload;
    if (!fs::exists(fs::symlink_status(payload, error))) {
        return strays;
    }
    for (fs::recursive_directory_iterator at(payload, error), end; !error && at != end; at.increment(error)) {
        const auto status = at->symlink_status(error);
        if (fs::is_directory(status)) {
            continue;
        }
        const std::string path = at->path().lexically_relative(bag).generic_string();
        if (!fs::is_regular_file(status) || vouched.count(path) == 0) {
            strays.push_back(path);
        }
    }
    if (error) {
        return Failure{ErrorKind::CannotRead, payload.string(), "cannot list the folder: " + error.message()};
    }
    std::sort(strays.begin(), strays.end());
    return strays;
}

// Sorted by path, as a listing of the payload would be.
std::string manifestOf(std::vector<BagOutput> files)
{
    std::sort(files.begin(), files.end(), [](const BagOutput& a, const BagOutput& b) { return a.path < b.path; });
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

std::string sourceFolderLines(const BagSummary& summary)
{
    std::string lines;
    for (const auto& folder : summary.sourceFolders) {
        lines += "Source-Folder: " + bagPathText(folder) + "\n";
    }
    return lines;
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

std::span<const char* const> bagTagFiles() { return kTagFiles; }

Outcome writeBagTags(const std::string& bag, const BagContents& contents, const BagSummary& summary, bool removeStrays)
{
    const fs::path root = bag;
    auto strays = straysOf(root, contents.outputs);
    if (!strays.ok()) {
        return strays.failure();
    }
    if (!strays.value().empty()) {
        if (!removeStrays) {
            std::error_code ignored;
            for (const char* name : kTagFiles) {
                fs::remove(root / name, ignored);
            }
            std::string named;
            for (std::size_t i = 0; i < strays.value().size() && i < 5; ++i) {
                named += (i == 0 ? "" : ", ") + strays.value()[i];
            }
            if (strays.value().size() > 5) {
                named += " and " + std::to_string(strays.value().size() - 5) + " more";
            }
            return Failure{ErrorKind::CannotWrite, bag,
                           "not made a bag: " + std::to_string(strays.value().size()) +
                               " files under data/ were made by no run this record vouches for (" + named +
                               "); remove them or give --remove-strays"};
        }
        for (const auto& stray : strays.value()) {
            std::error_code error;
            if (!fs::remove(root / stray, error) && error) {
                return Failure{ErrorKind::CannotWrite, (root / stray).string(), "cannot remove: " + error.message()};
            }
        }
    }
    std::uint64_t octets = 0;
    for (const auto& file : contents.outputs) {
        octets += file.bytes;
    }
    // Each tag file with its text, in the order they are written; the tag manifest last.
    std::vector<std::pair<std::string, std::string>> tags;
    tags.emplace_back(kTagFiles[0], "BagIt-Version: 1.0\nTag-File-Character-Encoding: UTF-8\n");
    tags.emplace_back(kTagFiles[1], manifestOf(contents.outputs));
    tags.emplace_back(kTagFiles[2],
                      "Bagging-Date: " + (summary.date.empty() ? today() : summary.date) + "\n" +
                          "Payload-Oxum: " + std::to_string(octets) + "." + std::to_string(contents.outputs.size()) +
                          "\n" + "Bag-Software-Agent: " + summary.software + "\n" +
                          "Pages-Converted: " + std::to_string(summary.converted) + "\n" +
                          "Pages-Failed: " + std::to_string(summary.failed) + "\n" + sourceFolderLines(summary));
    // Tab-separated, a tab in a path percent-encoded as well.
    const auto field = [](const std::string& path) {
        std::string text;
        for (const char c : bagPathText(path)) {
            text += c == '\t' ? std::string("%09") : std::string(1, c);
        }
        return text;
    };
    std::string mapping = "# source\tsource-sha256\toutput\n";
    for (const auto& source : contents.sources) {
        mapping += field(source.source) + "\t" + source.sha256 + "\t" + field(source.output) + "\n";
    }
    tags.emplace_back(kTagFiles[3], std::move(mapping));
    std::string failures = "# source\tstatus\treason\n";
    for (const auto& failure : contents.failures) {
        failures += field(failure.source) + "\t" + failure.status + "\t" + field(failure.message) + "\n";
    }
    tags.emplace_back(kTagFiles[4], std::move(failures));
    std::string tagManifest;
    for (const auto& [name, text] : tags) {
        tagManifest += sha256Hex(bytesOf(text)) + "  " + name + "\n";
    }
    tags.emplace_back(kTagFiles[5], std::move(tagManifest));
    for (const auto& [name, text] : tags) {
        if (auto failed = writeOutput((root / name).string(), bytesOf(text), bag)) {
            return failed;
        }
    }
    return std::nullopt;
}

} // namespace qrbconv
