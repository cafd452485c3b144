// Prints, as a markdown table, the size of every page of a folder of gzip PBM pages as
// QRB with each ModeWord kind, as CCITT G4 TIFF and as JBIG1, and checks that every QRB
// file decodes to its page. G4 and JBIG1 are given twice: from the libraries in memory
// (one strip, one resolution layer) and from the command-line tools with their defaults,
// netpbm's pamtotiff -g4 and jbigkit's pbmtojbg (columns left empty when the tools are
// not installed).
//
//   qrb_encode_sizes [pages-folder]
//
// The folder defaults to the repository's testdata/pages.

#include "encoder/encode_image.hpp"
#include "g4_codec.hpp"
#include "jbig_codec.hpp"
#include "page_set.hpp"
#include "qrb/decode.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Column {
    const char* title;
    std::uint16_t modeWord;
    bool oneIsBlack;
    qrb::ModeChoice choice;
};

// The pages are PBM: 1 is black. The polarity flag only tells the decoder which value is
// black; a column with it clear codes the inverted page so that the pixels it shows match.
const Column kColumns[] = {
    {"QRB 0", 0, true, qrb::ModeChoice::Costed},
    {"QRB 1", 1, true, qrb::ModeChoice::Costed},
    {"QRB 2", 2, true, qrb::ModeChoice::Costed},
    {"QRB 2 inv", 2, false, qrb::ModeChoice::Costed},
    {"QRB 1 plain", 1, true, qrb::ModeChoice::Plain},
};
constexpr std::size_t kQrbColumns = sizeof kColumns / sizeof kColumns[0];

qrb::Bitmap inverted(const qrb::Bitmap& image)
{
    qrb::Bitmap out = image;
    for (auto& byte : out.bits) {
        byte = static_cast<std::uint8_t>(~byte);
    }
    return out;
}

// The size of what `command` (with IN and OUT in place of the files) writes for the page;
// 0 when it fails.
std::uintmax_t toolSize(const qrb::Bitmap& page, const std::string& command)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path();
    const fs::path in = dir / "qrb_encode_sizes_page.pbm";
    const fs::path out = dir / "qrb_encode_sizes_page.out";
    {
        std::ofstream file(in, std::ios::binary);
        file << "P4\n" << page.width << " " << page.height << "\n";
        file.write(reinterpret_cast<const char*>(page.bits.data()), static_cast<std::streamsize>(page.bits.size()));
    }
    std::string line = command;
    line.replace(line.find("IN"), 2, in.string());
    line.replace(line.find("OUT"), 3, out.string());
    std::error_code error;
    fs::remove(out, error);
    const bool ok = std::system((line + " 2>/dev/null").c_str()) == 0;
    const auto size = ok ? fs::file_size(out, error) : 0;
    fs::remove(in, error);
    fs::remove(out, error);
    return error ? 0 : size;
}

bool sameWithinWidth(const qrb::Bitmap& a, const qrb::Bitmap& b)
{
    for (std::uint32_t y = 0; y < a.height; ++y) {
        for (std::uint32_t x = 0; x < a.width; ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : QRB_BENCH_PAGES;
    std::string error;
    const auto pages = qrb::bench::loadPages(folder, error);
    if (pages.empty()) {
        std::fprintf(stderr, "qrb_encode_sizes: %s\n", error.c_str());
        return 1;
    }

    std::printf("| Page |");
    for (const Column& column : kColumns) {
        std::printf(" %s |", column.title);
    }
    std::printf(" G4 lib | JBIG1 lib | pamtotiff -g4 | pbmtojbg |\n|---|");
    for (std::size_t i = 0; i < kQrbColumns + 4; ++i) {
        std::printf("---:|");
    }
    std::printf("\n");

    std::vector<std::uint64_t> totals(kQrbColumns + 4, 0);
    int failures = 0;
    for (const auto& page : pages) {
        std::printf("| %s |", page.name.c_str());
        for (std::size_t i = 0; i < kQrbColumns; ++i) {
            const Column& column = kColumns[i];
            const qrb::Bitmap image = column.oneIsBlack ? page.image : inverted(page.image);
            qrb::EncodeOptions options;
            options.modeWord = column.modeWord;
            options.oneIsBlack = column.oneIsBlack;
            const auto encoded = qrb::encodeImage(image, options, column.choice);
            qrb::Bitmap decoded;
            if (encoded.status != qrb::EncodeStatus::Ok || !qrb::decode(encoded.file, decoded).complete() ||
                !sameWithinWidth(image, decoded)) {
                std::fprintf(stderr, "%s, %s: does not round-trip\n", page.name.c_str(), column.title);
                ++failures;
            }
            totals[i] += encoded.file.size();
            std::printf(" %zu |", encoded.file.size());
        }
        const auto g4 = qrb::bench::encodeG4(page.image).size();
        const auto jbig = qrb::bench::encodeJbig(page.image).size();
        const auto g4Tool = toolSize(page.image, "pamtotiff -g4 IN > OUT");
        const auto jbigTool = toolSize(page.image, "pbmtojbg IN OUT");
        totals[kQrbColumns] += g4;
        totals[kQrbColumns + 1] += jbig;
        totals[kQrbColumns + 2] += g4Tool;
        totals[kQrbColumns + 3] += jbigTool;
        std::printf(" %zu | %zu | %ju | %ju |\n", g4, jbig, g4Tool, jbigTool);
    }
    std::printf("| **total** |");
    for (std::size_t i = 0; i < totals.size(); ++i) {
        std::printf(" **%llu** |", static_cast<unsigned long long>(totals[i]));
    }
    std::uint64_t best = totals[0];
    for (std::size_t i = 0; i < kQrbColumns; ++i) {
        best = std::min(best, totals[i]);
    }
    std::printf("\n\nBest QRB total %llu bytes: %.3f of G4 (lib), %.3f of JBIG1 (lib)",
                static_cast<unsigned long long>(best), double(best) / double(totals[kQrbColumns]),
                double(best) / double(totals[kQrbColumns + 1]));
    if (totals[kQrbColumns + 3] > 0) {
        std::printf(", %.3f of pamtotiff -g4, %.3f of pbmtojbg", double(best) / double(totals[kQrbColumns + 2]),
                    double(best) / double(totals[kQrbColumns + 3]));
    }
    std::printf(".\n");
    return failures == 0 ? 0 : 1;
}
