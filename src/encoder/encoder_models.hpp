#pragma once
// Every model the decoder runs, held by the encoder and changed in the same order, so that
// each symbol is written with the very tree the decoder will read it with.

#include "entropy/adaptive_model.hpp"

#include <memory>

namespace qrb {

struct EncoderModels {
    SmallModel runModels[2][3];  // by pixel value, then chunk 1-3
    SmallModel repeatModel;
    SmallModel pairEscapeModel;
    SmallModel contextModels[2][2];  // contexts VR4 and VL4, then first and second mode
    PairModel pairModels[12];        // by context mode; those of VR4 and VL4 go unused
};

// All models in their initial trees.
std::unique_ptr<EncoderModels> makeEncoderModels();

// The first-mode and second-mode models of a split context (VR4 or VL4).
inline SmallModel* splitContextModels(EncoderModels& models, int context)
{
    return models.contextModels[context == 0 ? 0 : 1];
}

} // namespace qrb
