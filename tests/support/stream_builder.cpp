#include "stream_builder.hpp"

#include <stdexcept>

namespace qrb::test {

namespace {
template <typename Model>
std::unique_ptr<Model> freshModel()
{
    auto model = std::make_unique<Model>();
    initModel(*model);
    return model;
}
} // namespace

StreamBuilder::StreamBuilder(bool narrowRuns) : narrowRuns_(narrowRuns)
{
    for (auto& m : pairModels_) {
        m = freshModel<PairModel>();
    }
    for (int slot : {0, 1, 8, 9}) {
        contextModels_[slot] = freshModel<SmallModel>();
    }
    pairEscape_ = freshModel<SmallModel>();
    repeat_ = freshModel<SmallModel>();
    for (auto& m : runs_) {
        m = freshModel<SmallModel>();
    }
}

template <int S>
void StreamBuilder::writePath(const AdaptiveModel<S>& model, int symbol)
{
    std::vector<int> path;
    for (int slot = model.leafIndex[symbol]; slot > 0;) {
        const int parent = model.parents[slot];
        path.push_back(slot == model.links[parent].link + 1 ? 1 : 0);
        slot = parent;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        bits_.bit(*it);
    }
}

void StreamBuilder::writeSymbol(SmallModel& model, int value, int escapeBits)
{
    if (!holdsSymbol(model, value)) {
        writePath(model, SmallModel::kEscapeSymbol);
        bits_.value(static_cast<std::uint32_t>(value), escapeBits);
        insertSymbol(model, value);
    } else {
        writePath(model, value);
    }
    adaptModel(model, value);
}

StreamBuilder& StreamBuilder::pair(int first, int second)
{
    if (context_ == 0 || context_ == 8) {
        writeSymbol(*contextModels_[context_], first, 4);
        writeSymbol(*contextModels_[context_ + 1], second, 4);
    } else {
        PairModel& model = *pairModels_[context_];
        const int p = 16 * first + second;
        if (p >= PairModel::kEndSymbol) {
            throw std::logic_error("pair value has no place in a pair model");
        }
        if (holdsSymbol(model, p)) {
            writePath(model, p);
        } else {
            writePath(model, PairModel::kEscapeSymbol);
            writeSymbol(*pairEscape_, first, 4);
            writeSymbol(*pairEscape_, second, 4);
            insertSymbol(model, p);
        }
        adaptModel(model, p);
    }
    context_ = second;
    return *this;
}

StreamBuilder& StreamBuilder::count(int n)
{
    writeSymbol(*repeat_, n, 6);
    return *this;
}

StreamBuilder& StreamBuilder::run(int colour, int length)
{
    auto& chunks = runs_;
    const int base = colour == 0 ? 0 : 3;
    if (length < 32) {
        writeSymbol(*chunks[base], length, 6);
    } else if (length < 512) {
        writeSymbol(*chunks[base], 32 + (length & 31), 6);
        writeSymbol(*chunks[base + 1], length >> 5, 5);
    } else {
        writeSymbol(*chunks[base], 32 + (length & 31), 6);
        writeSymbol(*chunks[base + 1], 16 + ((length >> 5) & 15), 5);
        writeSymbol(*chunks[base + 2], length >> 9, narrowRuns_ ? 3 : 6);
    }
    return *this;
}

StreamBuilder& StreamBuilder::forcedPairEscapeHalf(int value)
{
    writePath(*pairEscape_, SmallModel::kEscapeSymbol);
    bits_.value(static_cast<std::uint32_t>(value), 4);
    // A decoder takes a new value in as usual; one it holds ends the stream there.
    if (!holdsSymbol(*pairEscape_, value)) {
        insertSymbol(*pairEscape_, value);
        adaptModel(*pairEscape_, value);
    }
    return *this;
}

StreamBuilder& StreamBuilder::pairEscapeCode()
{
    writePath(*pairModels_[context_], PairModel::kEscapeSymbol);
    return *this;
}

} // namespace qrb::test
