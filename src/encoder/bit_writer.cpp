#include "encoder/bit_writer.hpp"

namespace qrb {

void BitWriter::drain()
{
    while (pending_ >= 8) {
        pending_ -= 8;
        out_.push_back(static_cast<std::uint8_t>(acc_ >> pending_));
        ++written_;
    }
}

void BitWriter::finish()
{
    drain();
    if (pending_ > 0) {
        out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - pending_)));
        ++written_;
        pending_ = 0;
    }
    acc_ = 0;
}

} // namespace qrb
