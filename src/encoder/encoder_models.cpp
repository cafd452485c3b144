/*
 * Allocates the encoder's models and puts each one, even the pair models that go unused, into its
 * initial tree, so that coding starts from a known state.
 */
#include "encoder/encoder_models.hpp"

namespace qrb {

std::unique_ptr<EncoderModels> makeEncoderModels()
{
    auto models = std::make_unique<EncoderModels>();
    for (auto& triple : models->runModels) {
        for (auto& model : triple) {
            initModel(model);
        }
    }
    initModel(models->repeatModel);
    initModel(models->pairEscapeModel);
    for (auto& halves : models->contextModels) {
        for (auto& model : halves) {
            initModel(model);
        }
    }
    for (auto& model : models->pairModels) {
        initModel(model);
    }
    return models;
}

} // namespace qrb
