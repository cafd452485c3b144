#include "decoder/decoder_state.hpp"

#include <cstring>
#include <type_traits>
#include <limits>

namespace qrb {

namespace {

inline constexpr std::uint32_t kInputBufferRows = 5;

// The order in which the models are allocated and released.
template <typename Visit>
void forEachModel(DecoderState& state, Visit&& visit)
{
    for (auto& model : state.pairModels) {
        visit(model);
    }
    for (int slot : {0, 8, 1, 9}) {
        visit(state.contextModels[slot]);
    }
    visit(state.pairEscapeModel);
    for (auto& model : state.runModels) {
        visit(model);
    }
    visit(state.repeatModel);
}

} // namespace

LoadResult createDecoderState(DecoderState& state, Host& host, std::uint32_t bytesPerLine)
{
    state = DecoderState{};
    state.bits.host = &host;
    if (bytesPerLine > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) / kInputBufferRows) {
        return LoadResult::NoMemory;
    }
    state.bits.fill = static_cast<std::int32_t>(kInputBufferRows * bytesPerLine);
    const auto bufferSize = static_cast<std::uint32_t>(state.bits.fill);
    state.bits.buffer = static_cast<std::uint8_t*>(host.allocate(bufferSize, AllocationSite::InputBuffer));
    if (state.bits.buffer == nullptr) {
        return LoadResult::NoMemory;
    }
    std::memset(state.bits.buffer, 0, bufferSize);

    bool refused = false;
    forEachModel(state, [&](auto*& model) {
        if (refused) {
            return;
        }
        using Model = std::remove_reference_t<decltype(*model)>;
        model = static_cast<Model*>(host.allocate(sizeof(Model), AllocationSite::Model));
        if (model == nullptr) {
            refused = true;
            return;
        }
        initModel(*model);
    });
    if (refused) {
        releaseDecoderState(state);
        return LoadResult::NoMemory;
    }
    for (int i = 0; i < 2; ++i) {
        state.changeLists[i] = reinterpret_cast<std::uint32_t*>(state.pairModels[kRowChangesModels[i]]);
    }
    return LoadResult::Done;
}

void releaseDecoderState(DecoderState& state)
{
    Host& host = *state.bits.host;
    if (state.bits.buffer != nullptr) {
        host.release(state.bits.buffer, AllocationSite::InputBufferReleased);
    }
    forEachModel(state, [&](auto* model) {
        if (model != nullptr) {
            host.release(model, AllocationSite::ModelReleased);
        }
    });
}

} // namespace qrb
