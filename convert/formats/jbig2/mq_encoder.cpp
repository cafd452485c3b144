/*
 * Expands the probability table into one entry per context byte, and turns the encoder's code
 * register into output bytes. Renormalisation calls byteOut() when ct_ reaches 0; that settles any
 * carry into the pending byte b_, then emit() stores b_ and holds the next one. Output therefore
 * lags a byte behind until flush(), which comes once, after the last decision.
 */
#include "formats/jbig2/mq_encoder.hpp"

namespace qrbconv::jbig2 {

namespace {

// T.88 Table E.1: Qe, NMPS, NLPS, SWITCH for each of the 47 indices.
struct EstimateRow {
    std::uint16_t qe;
    std::uint8_t nmps;
    std::uint8_t nlps;
    bool swap;
};

constexpr EstimateRow kEstimates[47] = {
    {0x5601, 1, 1, true},    {0x3401, 2, 6, false},   {0x1801, 3, 9, false},   {0x0AC1, 4, 12, false},
    {0x0521, 5, 29, false},  {0x0221, 38, 33, false}, {0x5601, 7, 6, true},    {0x5401, 8, 14, false},
    {0x4801, 9, 14, false},  {0x3801, 10, 14, false}, {0x3001, 11, 17, false}, {0x2401, 12, 18, false},
    {0x1C01, 13, 20, false}, {0x1601, 29, 21, false}, {0x5601, 15, 14, true},  {0x5401, 16, 14, false},
    {0x5101, 17, 15, false}, {0x4801, 18, 16, false}, {0x3801, 19, 17, false}, {0x3401, 20, 18, false},
    {0x3001, 21, 19, false}, {0x2801, 22, 19, false}, {0x2401, 23, 20, false}, {0x2201, 24, 21, false},
    {0x1C01, 25, 22, false}, {0x1801, 26, 23, false}, {0x1601, 27, 24, false}, {0x1401, 28, 25, false},
    {0x1201, 29, 26, false}, {0x1101, 30, 27, false}, {0x0AC1, 31, 28, false}, {0x09C1, 32, 29, false},
    {0x08A1, 33, 30, false}, {0x0521, 34, 31, false}, {0x0441, 35, 32, false}, {0x02A1, 36, 33, false},
    {0x0221, 37, 34, false}, {0x0141, 38, 35, false}, {0x0111, 39, 36, false}, {0x0085, 40, 37, false},
    {0x0049, 41, 38, false}, {0x0025, 42, 39, false}, {0x0015, 43, 40, false}, {0x0009, 44, 41, false},
    {0x0005, 45, 42, false}, {0x0001, 45, 43, false}, {0x5601, 46, 46, false},
};

constexpr std::array<MqState, 94> statesOf()
{
    std::array<MqState, 94> states{};
    for (unsigned index = 0; index < 47; ++index) {
        for (unsigned mps = 0; mps < 2; ++mps) {
            const EstimateRow& row = kEstimates[index];
            // A switching row flips the more probable symbol after a less probable one: state 0
            // (index 0, symbol 0) goes to 1 * 2 + 1 = 3.
            const unsigned lpsMps = row.swap ? 1 - mps : mps;
            states[index * 2 + mps] = {row.qe, static_cast<MqContext>(row.nmps * 2 + mps),
                                       static_cast<MqContext>(row.nlps * 2 + lpsMps)};
        }
    }
    return states;
}

} // namespace

const std::array<MqState, 94> kMqStates = statesOf();

void MqEncoder::emit(std::uint32_t byte)
{
    // The initial b_ precedes the data, so it is dropped.
    if (started_) {
        out_.push_back(static_cast<std::uint8_t>(b_));
    }
    started_ = true;
    b_ = byte;
}

// BYTEOUT: a byte after 0xFF takes 7 bits, so that a carry cannot reach past the 0xFF.
void MqEncoder::byteOut()
{
    if (b_ == 0xFF) {
        emit(c_ >> 20);
        c_ &= 0xFFFFF;
        ct_ = 7;
        return;
    }
    if (c_ >= 0x8000000) {
        ++b_;  // the carry
        // The carry itself made a 0xFF, so the next byte takes 7 bits too; bit 27 is cleared
        // first, being already added.
        if (b_ == 0xFF) {
            c_ &= 0x7FFFFFF;
            emit(c_ >> 20);
            c_ &= 0xFFFFF;
            ct_ = 7;
            return;
        }
    }
    // After a carry bit 8 stays set in b_; the cast in emit() drops it.
    emit(c_ >> 19);
    c_ &= 0x7FFFF;
    ct_ = 8;
}

void MqEncoder::flush()
{
    // SETBITS: as many 1 bits as the interval allows, then the rest of the register.
    const std::uint32_t top = c_ + a_;
    c_ |= 0xFFFF;
    // With c_ 0x12345 and a_ 0x8000, top is 0x1A345: 0x1FFFF is too high, 0x17FFF fits.
    if (c_ >= top) {
        c_ -= 0x8000;
    }
    c_ <<= ct_;
    byteOut();
    c_ <<= ct_;
    byteOut();
    // A pending 0xFF already serves as the marker's first byte.
    if (b_ != 0xFF) {
        emit(0xFF);
    }
    emit(0xAC);
    // emit() only holds 0xAC back, so it is stored here.
    out_.push_back(static_cast<std::uint8_t>(b_));
}

} // namespace qrbconv::jbig2
