#pragma once
// The integer arithmetic coding of JBIG2 (ITU-T T.88, Annex A): signed integers and the
// out-of-band value under 512 contexts a kind (IADH, IADW, IADT, ...), and symbol IDs
// under contexts of their own code length (IAID).

#include "formats/jbig2/mq_encoder.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace qrbconv::jbig2 {

// One kind of integer's contexts, all starting as the coder's contexts do.
struct IntegerContexts {
    std::array<MqContext, 512> contexts{};
};

void encodeInteger(MqEncoder& coder, IntegerContexts& kind, std::int32_t value);
// OOB: the end of a run of values (of a height class, of a strip).
void encodeOob(MqEncoder& coder, IntegerContexts& kind);

// Symbol IDs of `length` bits, the highest first.
class SymbolIdCoder {
public:
    explicit SymbolIdCoder(unsigned length) : length_(length), contexts_(std::size_t{1} << length, 0) {}
    void encode(MqEncoder& coder, std::uint32_t id);

private:
    unsigned length_;
    std::vector<MqContext> contexts_;
};

// The code length of IDs for `count` symbols: the bits to tell them apart.
unsigned symbolIdLength(std::uint32_t count);

} // namespace qrbconv::jbig2
