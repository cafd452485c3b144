#include "qrb_codec.hpp"

#include "qrb/decode.hpp"
#include "qrb/encode.hpp"

namespace qrb::bench {

std::vector<std::uint8_t> encodeQrb(const Bitmap& page, std::string& error)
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

bool decodeQrb(const std::vector<std::uint8_t>& file, Bitmap& image)
{
    return decode(file, image).complete();
}

} // namespace qrb::bench
