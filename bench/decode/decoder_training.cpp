// The training run of the profile-guided build of the decoder core: every page of a folder
// encoded as the benchmark encodes it and decoded a few times, each decode checked against
// its page. The profile it leaves is what the core of the library is compiled with.

#include "page_set.hpp"
#include "qrb_codec.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PAGES-FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    const std::vector<qrb::bench::Page> pages = qrb::bench::loadPages(argv[1], error);
    if (pages.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    constexpr int kRounds = 5;
    for (const qrb::bench::Page& page : pages) {
        const std::vector<std::uint8_t> file = qrb::bench::encodeQrb(page.image, error);
        if (file.empty()) {
            std::fprintf(stderr, "%s: %s\n", page.name.c_str(), error.c_str());
            return 1;
        }
        qrb::Bitmap image;
        for (int round = 0; round < kRounds; ++round) {
            if (!qrb::bench::decodeQrb(file, image)) {
                std::fprintf(stderr, "%s: the decode failed\n", page.name.c_str());
                return 1;
            }
        }
        if (!(image == page.image)) {
            std::fprintf(stderr, "%s: the decoded page differs\n", page.name.c_str());
            return 1;
        }
    }
    return 0;
}
