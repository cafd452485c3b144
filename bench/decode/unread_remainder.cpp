// The coded data a decode leaves unread after the image's last row, measured on every
// undamaged file that can be made (each page of testdata/pages encoded with every setting
// of the encoder) and on every conformance case, grouped by the case's kind: the figures
// behind the rule of qrbconv/suspect.hpp. Prints one table; takes no time worth timing.
//
//   qrb_unread_remainder PAGES_FOLDER CONFORMANCE_FOLDER [--list]
//
// --list also names each conformance case that decodes whole with data left unread.

#include "page_set.hpp"

#include "qrb/decode.hpp"
#include "qrb/encode.hpp"
#include "qrbconv/suspect.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct Group {
    std::vector<std::uint64_t> unread;   // of the files that decoded complete
    std::size_t incomplete = 0;          // truncated, invalid or refused: damage already reported
    std::size_t flagged = 0;             // complete and over the rule
};

std::uint64_t percentile(std::vector<std::uint64_t> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

void add(Group& group, const qrb::DecodeResult& result)
{
    if (!result.complete()) {
        ++group.incomplete;
        return;
    }
    group.unread.push_back(result.codedBytesUnread());
    if (qrbconv::isSuspect(result)) {
        ++group.flagged;
    }
}

std::vector<std::uint8_t> readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv)
{
    const bool listing = argc == 4 && std::string(argv[3]) == "--list";
    if (argc != 3 && !listing) {
        std::fprintf(stderr, "usage: %s PAGES_FOLDER CONFORMANCE_FOLDER [--list]\n", argv[0]);
        return 2;
    }
    std::string error;
    const auto pages = qrb::bench::loadPages(argv[1], error);
    if (pages.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::map<std::string, Group> groups;
    for (const auto& page : pages) {
        for (const int modeWord : {0x0000, 0x0001, 0x0002, 0x5555, 0xFFFF}) {
            for (const bool wideRuns : {false, true}) {
                for (const std::uint32_t orientation : {1u, 4u}) {
                    for (const bool synthesiseAll : {false, true}) {
                        if (synthesiseAll && modeWord < 2) {
                            continue;
                        }
                        const auto encoded = qrb::encode(page.image, {.oneIsBlack = true, .orientation = orientation,
                                                                      .modeWord = static_cast<std::uint16_t>(modeWord), .wideRuns = wideRuns,
                                                                      .synthesiseAll = synthesiseAll});
                        if (encoded.status != qrb::EncodeStatus::Ok) {
                            continue;
                        }
                        qrb::Bitmap image;
                        add(groups["encoded"], qrb::decode(encoded.file, image));
                    }
                }
            }
        }
    }
    const std::filesystem::path files = std::filesystem::path(argv[2]) / "files";
    for (const auto& entry : std::filesystem::directory_iterator(files)) {
        const std::string name = entry.path().filename().string();
        const std::string kind = name.substr(0, name.find('-'));
        qrb::Bitmap image;
        const auto decoded = qrb::decode(readAll(entry.path()), image);
        add(groups["conformance " + kind], decoded);
        if (listing && decoded.complete() && decoded.codedBytesUnread() != 0) {
            std::printf("%s: %llu of %llu unread\n", name.c_str(),
                        static_cast<unsigned long long>(decoded.codedBytesUnread()),
                        static_cast<unsigned long long>(decoded.codedBytes));
        }
    }
    std::printf("%-18s %6s %6s %6s %6s %6s %6s %8s %8s\n", "files", "whole", "damage", "p50", "p90", "p99", "max",
                "flagged", "of whole");
    for (const auto& [name, group] : groups) {
        std::printf("%-18s %6zu %6zu %6llu %6llu %6llu %6llu %8zu %8zu\n", name.c_str(), group.unread.size(),
                    group.incomplete, static_cast<unsigned long long>(percentile(group.unread, 0.5)),
                    static_cast<unsigned long long>(percentile(group.unread, 0.9)),
                    static_cast<unsigned long long>(percentile(group.unread, 0.99)),
                    static_cast<unsigned long long>(percentile(group.unread, 1.0)), group.flagged,
                    group.unread.size());
    }
    return 0;
}
