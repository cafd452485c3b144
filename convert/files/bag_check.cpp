#include "qrbconv/bag_check.hpp"

#include "qrbconv/bag.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/sha256.hpp"

#include <filesystem>
#include <map>
#include <set>
#include <string_view>

namespace qrbconv {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (const auto byte : bytes) {
        if (byte == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += static_cast<char>(byte);
        }
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// A path as the manifests write it, decoded: %25, %0A, %0D and %09.
std::string decodedPath(std::string_view text)
{
    std::string path;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size()) {
            const std::string_view code = text.substr(at + 1, 2);
            const char decoded = code == "25" ? '%' : code == "0A" ? '\n' : code == "0D" ? '\r' : code == "09" ? '\t' : 0;
            if (decoded != 0) {
                path += decoded;
                at += 2;
                continue;
            }
        }
        path += text[at];
    }
    return path;
}

// "SHA-256  path" lines: path -> digest, a line that is not one a problem.
std::map<std::string, std::string> manifestOf(const fs::path& file, BagCheck& check)
{
    std::map<std::string, std::string> listed;
    auto bytes = readInput(file.string());
    if (!bytes.ok()) {
        check.problems.push_back(bytes.failure());
        return listed;
    }
    for (const auto& line : linesOf(bytes.value())) {
        const std::size_t gap = line.find("  ");
        if (gap != 64) {
            check.problems.push_back({ErrorKind::Damaged, file.string(), "not a manifest line: " + line});
            continue;
        }
        listed[decodedPath(std::string_view(line).substr(66))] = line.substr(0, 64);
    }
    return listed;
}

// Each file listed against its digest; `checked` counts those that match.
void checkListed(const fs::path& bag, const std::map<std::string, std::string>& listed, BagCheck& check,
                 std::size_t& checked, std::uint64_t* octets)
{
    for (const auto& [path, digest] : listed) {
        const fs::path file = bag / path;
        std::error_code error;
        if (!fs::is_regular_file(fs::symlink_status(file, error))) {
            check.problems.push_back({ErrorKind::CannotRead, file.string(), "listed in the bag but missing"});
            continue;
        }
        auto bytes = readInput(file.string());
        if (!bytes.ok()) {
            check.problems.push_back(bytes.failure());
            continue;
        }
        if (octets != nullptr) {
            *octets += bytes.value().size();
        }
        if (sha256Hex(bytes.value()) != digest) {
            check.problems.push_back({ErrorKind::Damaged, file.string(), "its SHA-256 is not the one the bag lists"});
            continue;
        }
        ++checked;
    }
}

std::string fieldOf(const std::vector<std::string>& lines, std::string_view name, std::vector<std::string>* all = nullptr)
{
    std::string found;
    for (const auto& line : lines) {
        if (line.size() > name.size() + 1 && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':') {
            found = line.substr(line.find_first_not_of(' ', name.size() + 1));
            if (all != nullptr) {
                all->push_back(found);
            }
        }
    }
    return found;
}

} // namespace

BagCheck checkBag(const std::string& bag)
{
    BagCheck check;
    const fs::path root = bag;
    std::error_code error;
    if (!fs::is_regular_file(root / "bagit.txt", error)) {
        check.problems.push_back({ErrorKind::NotQrb, bag, "not a bag: no bagit.txt"});
        return check;
    }
    const auto payload = manifestOf(root / "manifest-sha256.txt", check);
    std::uint64_t octets = 0;
    checkListed(root, payload, check, check.payloadFiles, &octets);
    // Nothing under data/ that the manifest leaves out.
    for (fs::recursive_directory_iterator at(root / kBagPayload, error), end; !error && at != end; at.increment(error)) {
        if (!at->is_directory(error) && payload.count(at->path().lexically_relative(root).generic_string()) == 0) {
            check.problems.push_back({ErrorKind::Damaged, at->path().string(), "in data/ but not in the manifest"});
        }
    }
    const auto tags = manifestOf(root / "tagmanifest-sha256.txt", check);
    checkListed(root, tags, check, check.tagFiles, nullptr);
    auto info = readInput((root / "bag-info.txt").string());
    std::vector<std::string> folders;
    if (info.ok()) {
        const auto lines = linesOf(info.value());
        const std::string oxum = fieldOf(lines, "Payload-Oxum");
        const std::string expected = std::to_string(octets) + "." + std::to_string(payload.size());
        if (oxum != expected) {
            check.problems.push_back({ErrorKind::Damaged, (root / "bag-info.txt").string(),
                                      "Payload-Oxum " + oxum + ", but the payload is " + expected});
        }
        fieldOf(lines, "Source-Folder", &folders);
    } else {
        check.problems.push_back(info.failure());
    }
    // Each source, where a source folder the bag names still holds it.
    auto sources = readInput((root / "qrb-sources.txt").string());
    if (!sources.ok()) {
        check.problems.push_back(sources.failure());
        return check;
    }
    for (const auto& line : linesOf(sources.value())) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) {
            check.problems.push_back({ErrorKind::Damaged, (root / "qrb-sources.txt").string(), "not a line: " + line});
            continue;
        }
        const std::string source = decodedPath(std::string_view(line).substr(0, first));
        const std::string digest = line.substr(first + 1, second - first - 1);
        bool found = false;
        for (const auto& folder : folders) {
            const fs::path path = fs::path(folder) / source;
            if (!fs::is_regular_file(path, error)) {
                continue;
            }
            found = true;
            auto bytes = readInput(path.string());
            if (!bytes.ok()) {
                check.problems.push_back(bytes.failure());
            } else if (sha256Hex(bytes.value()) != digest) {
                check.problems.push_back({ErrorKind::Damaged, path.string(),
                                          "the source is not the one the bag records (its SHA-256 differs)"});
            } else {
                ++check.sourcesChecked;
            }
            break;
        }
        check.sourcesGone += found ? 0 : 1;
    }
    return check;
}

} // namespace qrbconv
