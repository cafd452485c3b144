#include "qrb/encode.hpp"

#include "encoder/encode_image.hpp"
#include "encoder/header_writer.hpp"
#include "encoder/image_coder.hpp"
#include "encoder/row_store.hpp"
#include "qrb/qrb.h"

#include <optional>
#include <string>

namespace qrb {

namespace {

inline constexpr std::uint32_t kMaxSide = QRB_MAX_SIDE;

EncodeResult refused(EncodeStatus status, std::string message)
{
    EncodeResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

std::optional<EncodeResult> checkInput(const Bitmap& image, const EncodeOptions& options)
{
    if (image.width < 1 || image.width > kMaxSide || image.height < 1 || image.height > kMaxSide) {
        return refused(EncodeStatus::BadSize, "width and height must be 1 to 65,535 pixels, not " +
                                                  std::to_string(image.width) + " x " + std::to_string(image.height));
    }
    const std::size_t rowBytes = (std::size_t{image.width} + 7) / 8;
    if (image.stride < rowBytes || image.bits.size() < std::size_t{image.stride} * image.height) {
        return refused(EncodeStatus::BadSize, "the bitmap's rows are shorter than its width");
    }
    if (options.orientation != kOrientationTopLeft && options.orientation != kOrientationDefault) {
        return refused(EncodeStatus::BadOptions,
                       "the orientation code must be 1 or 4, not " + std::to_string(options.orientation));
    }
    if (options.synthesiseAll && !ModeWord{options.modeWord}.hasSynthesisFlags()) {
        return refused(EncodeStatus::BadOptions, "synthesising every pair needs a ModeWord with synthesis flags (not 0 or 1)");
    }
    return std::nullopt;
}

} // namespace

EncodeResult encodeImage(const Bitmap& image, const EncodeOptions& options, ModeChoice choice)
{
    if (auto refusal = checkInput(image, options)) {
        return *refusal;
    }
    const RowStore rows(image, options.orientation == kOrientationDefault);
    ImageRules rules;
    rules.modeWord = ModeWord{options.modeWord};
    rules.narrowRuns = !options.wideRuns;
    rules.pairs = options.synthesiseAll ? PairChoice::All : PairChoice::Exact;
    rules.choice = choice;

    ImageCoding coding = codeImage(rows, rules);
    if (coding.result == RowResult::NeedsWideRuns) {
        // A run longer than narrow chunks code: start again with wide ones.
        rules.narrowRuns = false;
        coding = codeImage(rows, rules);
    }
    if (coding.result != RowResult::Done) {
        return refused(EncodeStatus::Unexpressible,
                       "the image needs a run longer than " + std::to_string(kWideRunLimit) +
                           " pixels that no other coding mode reaches");
    }

    FileHeader header;
    header.width = static_cast<std::uint16_t>(image.width);
    header.height = static_cast<std::uint16_t>(image.height);
    header.flags = flagsFor(options.oneIsBlack, options.orientation, rules.narrowRuns);
    header.modeWord = rules.modeWord;
    const auto head = headerBytes(header);

    EncodeResult result;
    result.file.reserve(head.size() + coding.coded.size());
    result.file.assign(head.begin(), head.end());
    result.file.insert(result.file.end(), coding.coded.begin(), coding.coded.end());
    result.differingPixels = coding.differingPixels;
    result.synthesisedPairs = coding.synthesisedPairs;
    return result;
}

} // namespace qrb
