#include "page_set.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qrb::bench {

namespace {

std::vector<unsigned char> gunzipFile(const std::string& path, bool& ok)
{
    std::vector<unsigned char> data;
    gzFile file = gzopen(path.c_str(), "rb");
    ok = file != nullptr;
    if (!ok) {
        return data;
    }
    unsigned char chunk[1 << 16];
    for (;;) {
        const int got = gzread(file, chunk, sizeof chunk);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    gzclose(file);
    return data;
}

// A header number, skipping white space and # comments before it.
bool headerNumber(const std::vector<unsigned char>& data, std::size_t& at, std::uint32_t& value)
{
    while (at < data.size() && (std::isspace(data[at]) != 0 || data[at] == '#')) {
        if (data[at] == '#') {
            while (at < data.size() && data[at] != '\n') {
                ++at;
            }
        } else {
            ++at;
        }
    }
    std::uint64_t number = 0;
    const std::size_t first = at;
    while (at < data.size() && std::isdigit(data[at]) != 0 && number <= 0xFFFFFFFFu) {
        number = 10 * number + (data[at++] - '0');
    }
    value = static_cast<std::uint32_t>(number);
    return at > first && number > 0 && number <= 0xFFFFFFFFu;
}

bool parsePbm(const std::vector<unsigned char>& data, Bitmap& image)
{
    std::size_t at = 2;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (data.size() < 2 || data[0] != 'P' || data[1] != '4' || !headerNumber(data, at, width) ||
        !headerNumber(data, at, height) || at >= data.size()) {
        return false;
    }
    ++at;  // the one white-space byte before the bits
    image = Bitmap(width, height);
    if (data.size() - at < image.bits.size()) {
        return false;
    }
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), image.bits.size(), image.bits.begin());
    if ((width & 7) != 0) {
        const auto lastMask = static_cast<std::uint8_t>(0xFF << (8 - (width & 7)));
        for (std::uint32_t y = 0; y < height; ++y) {
            image.row(y).back() &= lastMask;
        }
    }
    return true;
}

} // namespace

std::vector<Page> loadPages(const std::string& folder, std::string& error)
{
    namespace fs = std::filesystem;
    const std::string suffix = ".pbm.gz";
    std::vector<Page> pages;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(folder, code)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > suffix.size() && file.ends_with(suffix)) {
            pages.push_back({file.substr(0, file.size() - suffix.size()), {}});
        }
    }
    if (code || pages.empty()) {
        error = "no .pbm.gz pages in " + folder;
        return {};
    }
    std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
    for (Page& page : pages) {
        const std::string path = (fs::path(folder) / (page.name + suffix)).string();
        bool ok = false;
        const std::vector<unsigned char> data = gunzipFile(path, ok);
        if (!ok || !parsePbm(data, page.image)) {
            error = "cannot read " + path + " as a gzip PBM (P4)";
            return {};
        }
    }
    return pages;
}

} // namespace qrb::bench
