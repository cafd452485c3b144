#include "encoder/mode_writer.hpp"

#include "encoder/symbol_coder.hpp"
#include "entropy/mode_stream.hpp"

namespace qrb {

namespace {

constexpr int pairOf(int first, int second) { return 16 * first + second; }
constexpr int kRepeatEnd = SmallModel::kEndSymbol;  // the count 64

int repeatSymbol(int count) { return count == 64 ? kRepeatEnd : count; }

} // namespace

ModeWriter::ModeWriter(EncoderModels& models, BitWriter& out, bool narrowRuns)
    : models_(models), out_(out), narrowRuns_(narrowRuns)
{
    deferred_.reserve(16);
}

void ModeWriter::putMode(int mode)
{
    if (!awaitingSecond_) {
        awaitingSecond_ = true;
        pendingFirst_ = mode;
        return;
    }
    writePair(pendingFirst_, mode);
    awaitingSecond_ = false;
    for (const Deferred& item : deferred_) {
        writeDeferred(item);
    }
    deferred_.clear();
}

void ModeWriter::putRepeatCount(int count)
{
    const Deferred item{Deferred::Count, 0, count, {}, {}};
    if (awaitingSecond_) {
        deferred_.push_back(item);
    } else {
        writeDeferred(item);
    }
}

void ModeWriter::putRuns(int colour, const RunChunks& first, const RunChunks& second)
{
    const Deferred item{Deferred::Runs, colour, 0, first, second};
    if (awaitingSecond_) {
        deferred_.push_back(item);
    } else {
        writeDeferred(item);
    }
}

void ModeWriter::putFlag(int bit)
{
    const Deferred item{Deferred::Flag, 0, bit, {}, {}};
    if (awaitingSecond_) {
        deferred_.push_back(item);
    } else {
        writeDeferred(item);
    }
}

void ModeWriter::finish()
{
    if (!awaitingSecond_) {
        return;
    }
    // The decoder never hands this mode out; any valid mode will do.
    int best = V0;
    for (int mode = VR4; mode <= Pass; ++mode) {
        if (pairCost(context_, pendingFirst_, mode) < pairCost(context_, pendingFirst_, best)) {
            best = mode;
        }
    }
    putMode(best);
}

void ModeWriter::writeDeferred(const Deferred& item)
{
    switch (item.kind) {
    case Deferred::Count:
        writeSymbol(models_.repeatModel, repeatSymbol(item.value), kRepeatEscapeBits, out_);
        break;
    case Deferred::Runs:
        writeRunChunks(models_, item.colour, item.first, narrowRuns_, out_);
        writeRunChunks(models_, item.colour ^ 1, item.second, narrowRuns_, out_);
        break;
    case Deferred::Flag:
        out_.writeBit(item.value);
        break;
    }
}

void ModeWriter::writePair(int first, int second)
{
    if (isSplitContext(context_)) {
        const int split = context_ == 0 ? 0 : 1;
        SmallModel* halves = splitContextModels(models_, context_);
        writeSymbol(halves[0], first, kModeEscapeBits, out_);
        writeSymbol(halves[1], second, kModeEscapeBits, out_);
        depths_.contextModels[split][0].current = false;
        depths_.contextModels[split][1].current = false;
    } else {
        PairModel& model = models_.pairModels[context_];
        const int pair = pairOf(first, second);
        const int slot = model.leafIndex[pair];
        if (slot != -1) {
            writeLeafPath(model, slot, out_);
        } else {
            // Both halves are counted in the escape model before the pair joins its model.
            writeLeafPath(model, model.leafIndex[PairModel::kEscapeSymbol], out_);
            writeSymbol(models_.pairEscapeModel, first, kModeEscapeBits, out_);
            writeSymbol(models_.pairEscapeModel, second, kModeEscapeBits, out_);
            depths_.pairEscapeModel.current = false;
            escapedModesCurrent_ = false;
            ++pairEscapeChanges_;
            insertSymbol(model, pair);
        }
        adaptModel(model, pair);
        depths_.pairModels[context_].current = false;
    }
    ++pairModelChanges_[context_];
    context_ = second;
}

int ModeWriter::pairCost(int context, int first, int second) const
{
    if (isSplitContext(context)) {
        const int split = context == 0 ? 0 : 1;
        const SmallModel* halves = models_.contextModels[split];
        LeafDepths<66>* depths = depths_.contextModels[split];
        return cachedSymbolCost(halves[0], depths[0], first, kModeEscapeBits) +
               cachedSymbolCost(halves[1], depths[1], second, kModeEscapeBits);
    }
    const PairModel& model = models_.pairModels[context];
    const LeafDepths<190>& depths = leafDepths(model, depths_.pairModels[context]);
    const int pair = pairOf(first, second);
    if (holdsSymbol(model, pair)) {
        return depths.depth[model.leafIndex[pair]];
    }
    return depths.depth[model.leafIndex[PairModel::kEscapeSymbol]] +
           cachedSymbolCost(models_.pairEscapeModel, depths_.pairEscapeModel, first, kModeEscapeBits) +
           cachedSymbolCost(models_.pairEscapeModel, depths_.pairEscapeModel, second, kModeEscapeBits);
}

void ModeWriter::pairCosts(int context, int first, int (&costs)[12]) const
{
    if (isSplitContext(context)) {
        const int split = context == 0 ? 0 : 1;
        const SmallModel* halves = models_.contextModels[split];
        LeafDepths<66>* depths = depths_.contextModels[split];
        const int firstCost = cachedSymbolCost(halves[0], depths[0], first, kModeEscapeBits);
        for (int second = 0; second < 12; ++second) {
            costs[second] = firstCost + cachedSymbolCost(halves[1], depths[1], second, kModeEscapeBits);
        }
        return;
    }
    const PairModel& model = models_.pairModels[context];
    const LeafDepths<190>& depths = leafDepths(model, depths_.pairModels[context]);
    if (!escapedModesCurrent_) {
        for (int mode = 0; mode < 12; ++mode) {
            escapedModes_[mode] =
                cachedSymbolCost(models_.pairEscapeModel, depths_.pairEscapeModel, mode, kModeEscapeBits);
        }
        escapedModesCurrent_ = true;
    }
    // An absent pair: the pair model's escape code, then both modes in the escape model.
    const int escaped = depths.depth[model.leafIndex[PairModel::kEscapeSymbol]] + escapedModes_[first];
    const std::int32_t* leaves = model.leafIndex + pairOf(first, 0);
    for (int second = 0; second < 12; ++second) {
        const std::int32_t slot = leaves[second];
        costs[second] = slot != -1 ? static_cast<int>(depths.depth[slot]) : escaped + escapedModes_[second];
    }
}

int ModeWriter::modeCost(int mode) const
{
    if (awaitingSecond_) {
        return pairCost(context_, pendingFirst_, mode);
    }
    int best = pairCost(context_, mode, V0);
    for (int second = VR4; second <= Repeat; ++second) {
        const int cost = pairCost(context_, mode, second);
        if (cost < best) {
            best = cost;
        }
    }
    return best;
}

int ModeWriter::repeatCountCost(int count) const
{
    return symbolCost(models_.repeatModel, repeatSymbol(count), kRepeatEscapeBits);
}

} // namespace qrb
