#include "jbig_codec.hpp"

extern "C" {
#include <jbig.h>
}

#include <cstring>

namespace qrb::bench {

namespace {

void appendOutput(unsigned char* start, std::size_t length, void* target)
{
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(target);
    bytes.insert(bytes.end(), start, start + length);
}

// The largest page the decoder accepts.
constexpr unsigned long kMaxSide = 1ul << 20;

} // namespace

std::vector<std::uint8_t> encodeJbig(const Bitmap& page)
{
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> plane = page.bits;  // the encoder takes a non-const plane
    unsigned char* planes[] = {plane.data()};
    jbg_enc_state encoder;
    jbg_enc_init(&encoder, page.width, page.height, 1, planes, appendOutput, &bytes);
    jbg_enc_layers(&encoder, 0);  // one resolution layer: plain sequential JBIG1
    jbg_enc_out(&encoder);
    jbg_enc_free(&encoder);
    return bytes;
}

bool decodeJbig(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& rows)
{
    jbg_dec_state decoder;
    jbg_dec_init(&decoder);
    jbg_dec_maxsize(&decoder, kMaxSide, kMaxSide);
    std::size_t used = 0;
    const int status =
        jbg_dec_in(&decoder, const_cast<unsigned char*>(file.data()), file.size(), &used);
    const bool ok = status == JBG_EOK;
    if (ok) {
        const unsigned long size = jbg_dec_getsize(&decoder);
        if (rows.size() != size) {
            rows.resize(size);
        }
        std::memcpy(rows.data(), jbg_dec_getimage(&decoder, 0), size);
    }
    jbg_dec_free(&decoder);
    return ok;
}

} // namespace qrb::bench
