// Describes, decodes and re-encodes one QRB file with nothing but the installed headers and
// library, and prints what it found.

#include <qrb/encode.hpp>
#include <qrb/qrb.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer FILE.qrb\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const auto info = qrb::describe(file);
    if (!info) {
        std::printf("not a QRB file\n");
        return 1;
    }
    qrb::Bitmap image;
    const qrb::DecodeResult decoded = qrb::decode(file, image);

    qrb::EncodeOptions options;
    options.oneIsBlack = info->oneIsBlack;
    const qrb::EncodeResult encoded = qrb::encode(image, options);
    qrb::Bitmap again;
    const bool same = encoded.status == qrb::EncodeStatus::Ok && qrb::decode(encoded.file, again).complete() &&
                      again == image;
    std::printf("qrb %s: %u x %u, %s, %u rows, re-encoded %s\n", qrb::kVersion, info->width, info->height,
                qrb::statusText(decoded.status), decoded.rowsDelivered, same ? "the same" : "DIFFERENT");
    return decoded.complete() && same ? 0 : 1;
}
