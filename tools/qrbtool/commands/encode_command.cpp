#include "commands/encode_command.hpp"

#include "cli/encode_options.hpp"
#include "cli/help_text.hpp"
#include "qrbconv/bilevel.hpp"
#include "qrbconv/format_io.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/output_file.hpp"
#include "qrbconv/same_file.hpp"

#include "qrb/decode.hpp"
#include "qrb/encode.hpp"
#include "qrb/info.hpp"

#include <cstdio>

namespace qrbtool {

namespace {

Result<SourceImage> readImage(std::span<const std::uint8_t> file, const std::string& name)
{
    const auto format = sniffFormat(file);
    if (!format) {
        const std::string hint =
            qrb::describe(file) ? " (a QRB file: qrbtool convert turns it into one)" : "";
        return Failure{ErrorKind::NotQrb, name, "not a PNG, TIFF or PBM image" + hint};
    }
    const FormatIo& io = ioOf(*format);
    if (io.read == nullptr) {
        return Failure{ErrorKind::Internal, name, "unknown format"};
    }
    return io.read(file, name);
}

std::string percentOf(std::uint64_t part, std::uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f%%", whole > 0 ? 100.0 * double(part) / double(whole) : 0.0);
    return text;
}

Outcome encodeFile(const EncodeCommandOptions& options)
{
    const std::string name = inputName(options.input);
    auto bytes = readInput(options.input);
    if (!bytes.ok()) {
        return bytes.failure();
    }
    auto source = readImage(bytes.value(), name);
    if (!source.ok()) {
        return source.failure();
    }
    // The image has 1 black: the library writes it in the polarity chosen.
    qrb::EncodeOptions encoder = options.encoder;
    encoder.values = qrb::PixelValues::BlackIsOne;
    auto black = bilevelOf(std::move(source.value()), options.threshold, name);
    if (!black.ok()) {
        return black.failure();
    }
    const qrb::Bitmap& pixels = black.value();
    const qrb::EncodeResult encoded = qrb::encode(pixels, encoder);
    if (encoded.status != qrb::EncodeStatus::Ok) {
        return Failure{ErrorKind::Refused, name, "cannot encode: " + encoded.message};
    }
    // A lossless file must give back the input exactly; nothing is written if it does not.
    if (!encoder.synthesiseAll) {
        qrb::Bitmap check;
        const qrb::DecodeResult decoded = qrb::decode(encoded.file, check, {.values = qrb::PixelValues::BlackIsOne});
        if (!decoded.complete() || check != pixels) {
            return Failure{ErrorKind::Internal, name, "the encoded file does not decode to the input; nothing written"};
        }
    }
    if (auto failed = writeOutput(options.output, encoded.file)) {
        return failed;
    }
    if (encoder.synthesiseAll) {
        const std::uint64_t total = std::uint64_t{pixels.width} * pixels.height;
        std::fprintf(stderr, "qrbtool: %s: lossy: %llu of %llu pixels (%s) differ from the input\n", name.c_str(),
                     static_cast<unsigned long long>(encoded.differingPixels), static_cast<unsigned long long>(total),
                     percentOf(encoded.differingPixels, total).c_str());
    }
    return std::nullopt;
}

} // namespace

ExitStatus runEncode(std::span<const std::string> args)
{
    auto parsed = parseEncodeOptions(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "qrbtool encode: %s\n(qrbtool encode --help shows the options)\n",
                     parsed.failure().message().c_str());
        return ExitStatus::Usage;
    }
    if (parsed.value().help) {
        std::fputs(helpText(Command::Encode).c_str(), stdout);
        return ExitStatus::Ok;
    }
    const std::string sides[] = {parsed.value().input, parsed.value().output};
    if (auto refused = refuseOutputsOverInputs(std::span(sides, 1), std::span(sides + 1, 1))) {
        std::fprintf(stderr, "qrbtool encode: %s\n", refused->message().c_str());
        return exitStatusOf(refused->kind);
    }
    if (auto failed = encodeFile(parsed.value())) {
        std::fprintf(stderr, "qrbtool: %s\n", failed->message().c_str());
        return exitStatusOf(failed->kind);
    }
    return ExitStatus::Ok;
}

} // namespace qrbtool
