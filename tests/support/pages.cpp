#include "pages.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qrb::test {

std::vector<std::filesystem::path> pageFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".pbm.gz") || name.ends_with(".pbm")) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

std::optional<std::vector<std::uint8_t>> inflateFile(const std::filesystem::path& path)
{
    gzFile in = gzopen(path.string().c_str(), "rb");
    if (in == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    for (;;) {
        const int n = gzread(in, block, sizeof block);
        if (n < 0) {
            gzclose(in);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), block, block + n);
    }
    gzclose(in);
    return bytes;
}

// The next number of the PBM header, skipping white space and comments.
std::optional<std::uint32_t> headerNumber(const std::vector<std::uint8_t>& bytes, std::size_t& at)
{
    for (;;) {
        while (at < bytes.size() && std::isspace(bytes[at]) != 0) {
            ++at;
        }
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') {
                ++at;
            }
            continue;
        }
        break;
    }
    if (at >= bytes.size() || std::isdigit(bytes[at]) == 0) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    while (at < bytes.size() && std::isdigit(bytes[at]) != 0 && value < 1u << 20) {
        value = value * 10 + (bytes[at] - '0');
        ++at;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<Bitmap> loadPbm(const std::filesystem::path& path)
{
    const auto bytes = inflateFile(path);  // gzread passes plain files through
    if (!bytes || bytes->size() < 2 || (*bytes)[0] != 'P' || (*bytes)[1] != '4') {
        return std::nullopt;
    }
    std::size_t at = 2;
    const auto width = headerNumber(*bytes, at);
    const auto height = headerNumber(*bytes, at);
    if (!width || !height || at >= bytes->size()) {
        return std::nullopt;
    }
    ++at;  // the single white-space byte before the raster
    Bitmap image(*width, *height);
    if (bytes->size() - at < image.bits.size()) {
        return std::nullopt;
    }
    std::memcpy(image.bits.data(), bytes->data() + at, image.bits.size());
    return image;
}

} // namespace qrb::test
