#include "formats/jbig2/integer_coder.hpp"

namespace qrbconv::jbig2 {

namespace {

// Each bit coded under PREV, the bits so far, as the decoder's procedure keeps it.
class Prev {
public:
    void code(MqEncoder& coder, IntegerContexts& kind, unsigned bit)
    {
        coder.encode(kind.contexts[prev_], bit);
        prev_ = prev_ < 256 ? (prev_ << 1) | bit : (((prev_ << 1) | bit) & 511) | 256;
    }

private:
    std::uint32_t prev_ = 1;
};

// The magnitude after its sign: a prefix naming its range, then its offset in the range.
void codeMagnitude(MqEncoder& coder, IntegerContexts& kind, Prev& prev, std::uint32_t magnitude)
{
    struct Range {
        std::uint32_t start;
        unsigned bits;
    };
    constexpr Range kRanges[] = {{0, 2}, {4, 4}, {20, 6}, {84, 8}, {340, 12}, {4436, 32}};
    std::size_t range = 0;
    while (range + 1 < std::size(kRanges) && magnitude >= kRanges[range + 1].start) {
        ++range;
    }
    for (std::size_t i = 0; i < range; ++i) {
        prev.code(coder, kind, 1);
    }
    if (range + 1 < std::size(kRanges)) {
        prev.code(coder, kind, 0);
    }
    const std::uint32_t offset = magnitude - kRanges[range].start;
    for (unsigned bit = kRanges[range].bits; bit-- > 0;) {
        prev.code(coder, kind, (offset >> bit) & 1);
    }
}

} // namespace

void encodeInteger(MqEncoder& coder, IntegerContexts& kind, std::int32_t value)
{
    Prev prev;
    prev.code(coder, kind, value < 0 ? 1 : 0);
    codeMagnitude(coder, kind, prev,
                  value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(value)) : static_cast<std::uint32_t>(value));
}

void encodeOob(MqEncoder& coder, IntegerContexts& kind)
{
    Prev prev;
    prev.code(coder, kind, 1);  // a negative zero
    codeMagnitude(coder, kind, prev, 0);
}

void SymbolIdCoder::encode(MqEncoder& coder, std::uint32_t id)
{
    std::uint32_t prev = 1;
    for (unsigned bit = length_; bit-- > 0;) {
        const unsigned value = (id >> bit) & 1;
        coder.encode(contexts_[prev], value);
        prev = (prev << 1) | value;
    }
}

unsigned symbolIdLength(std::uint32_t count)
{
    unsigned length = 0;
    while ((std::uint64_t{1} << length) < count) {
        ++length;
    }
    return length;
}

} // namespace qrbconv::jbig2
