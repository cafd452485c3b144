#include "qrb_codec.hpp"

#include "qrb/decode.hpp"

#if QRB_BENCH_HAVE_ENCODER
#include "qrb/encode.hpp"
#else
#include <fstream>
#include <iterator>
#endif

namespace qrb::bench {

#if QRB_BENCH_HAVE_ENCODER

std::vector<std::uint8_t> encodeQrb(const std::string&, const Bitmap& page, std::string& error)
{
    EncodeOptions options;  // lossless, synthesis flags where they pay, narrow runs where they do
    options.oneIsBlack = true;
    EncodeResult result = encode(page, options);
    if (result.status != EncodeStatus::Ok) {
        error = result.message;
        return {};
    }
    return std::move(result.file);
}

#else

// Without the encoder: the pages that the conformance cases hold already encoded.
std::vector<std::uint8_t> encodeQrb(const std::string& name, const Bitmap&, std::string& error)
{
    const std::string path = std::string(QRB_BENCH_ENCODED) + "/page-" + name + "-mw2.qrb";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "no encoder in this build and no " + path;
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#endif

bool decodeQrb(const std::vector<std::uint8_t>& file, Bitmap& image)
{
    return decode(file, image).complete();
}

} // namespace qrb::bench
