#include "encoder/image_coder.hpp"

#include "encoder/bit_writer.hpp"
#include "encoder/encoder_models.hpp"
#include "image/row_synthesis.hpp"

namespace qrb {

ImageCoding codeImage(const RowStore& rows, const ImageRules& rules)
{
    ImageCoding coding;
    const std::uint32_t width = rows.width();
    const std::uint32_t height = rows.height();
    const CodingRules rowRules{width, rules.modeWord.carriesVl(), rules.narrowRuns, rules.choice};

    auto models = makeEncoderModels();
    BitWriter out(coding.coded);
    ModeWriter writer(*models, out, rules.narrowRuns);
    StepStream steps(writer);
    CostedScratch scratch;
    std::vector<std::uint8_t> synth(std::size_t{rows.bytesPerLine()} + 1, 0xFF);

    const std::uint32_t pairCount = (height + 1) / 2;
    const std::uint8_t* reference = rows.allSet();
    auto code = [&](const std::uint8_t* row) {
        coding.result = codeRow(reference, row, rowRules, steps, scratch);
        reference = row;
        return coding.result == RowResult::Done;
    };

    for (std::uint32_t pair = 0; pair < pairCount; ++pair) {
        const std::uint32_t top = 2 * pair;
        if (top + 1 == height) {
            // The single last row of an odd height: no flag bit.
            if (!code(rows.row(top))) {
                return coding;
            }
            break;
        }
        bool synthesised = false;
        if (rules.modeWord.hasSynthesisFlags()) {
            synthesizeRow(reference, rows.row(top + 1), synth.data(), width, rows.bytesPerLine());
            const std::uint64_t differing = pixelsDiffering(synth.data(), rows.row(top), width);
            synthesised = differing == 0 || rules.pairs == PairChoice::All;
            if (synthesised) {
                coding.differingPixels += differing;
                ++coding.synthesisedPairs;
            }
            steps.putFlag(synthesised ? 1 : 0);
        }
        if (!synthesised && !code(rows.row(top))) {
            return coding;
        }
        if (!code(rows.row(top + 1))) {
            return coding;
        }
    }
    steps.finish();
    out.finish();
    return coding;
}

} // namespace qrb
