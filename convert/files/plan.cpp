#include "qrbconv/plan.hpp"

#include "qrbconv/input_walk.hpp"

#include <filesystem>
#include <map>

namespace qrbconv {

namespace {

namespace fs = std::filesystem;

Failure invalid(std::string message) { return {ErrorKind::Invalid, {}, std::move(message)}; }

} // namespace

std::string outputInFolder(const std::string& outdir, const std::string& relative, ImageFormat format)
{
    fs::path name = relative;
    name.replace_extension(extensionOf(format));
    return (fs::path(outdir) / name).lexically_normal().string();
}

std::string collisionText(const std::string& first, const std::string& second, const std::string& output)
{
    return first + " and " + second + " would both be written to " + output +
           "; convert them in separate runs with different --outdir folders, or rename one";
}

Failure noQrbFileFailure(std::span<const std::string> operands, std::size_t others)
{
    const std::string counted = " (" + std::to_string(others) + " other files)";
    if (operands.size() == 1) {
        return Failure{ErrorKind::NotQrb, operands[0], "no QRB file in the folder or below it" + counted};
    }
    return Failure{ErrorKind::NotQrb, {}, "no QRB file in the input folders" + counted};
}

Result<Plan> makePlan(const ConvertRequest& request)
{
    if (request.inputs.empty()) {
        return invalid("no input given");
    }
    if (request.output.has_value() == request.outdir.has_value()) {
        return invalid("give either -o OUT (one input) or --outdir DIR");
    }
    auto walked = walkInputs(request.inputs, request.outdir.value_or(""));
    if (!walked.ok()) {
        return walked.failure();
    }
    const InputList& inputs = walked.value();
    Plan plan;
    plan.notQrbSkipped = inputs.notQrb;
    plan.fromFolders = inputs.fromFolders;
    plan.unreadableFolders = inputs.unreadable;
    if (inputs.files.empty() && !inputs.unreadable.empty()) {
        return inputs.unreadable.front();
    }
    if (inputs.files.empty() && request.refuseEmpty) {
        return noQrbFileFailure(request.inputs, inputs.notQrb.size());
    }
    std::optional<ImageFormat> format = request.format;
    if (request.output) {
        const std::string& output = *request.output;
        std::error_code error;
        if (output != "-" && fs::is_directory(output, error)) {
            return Failure{ErrorKind::CannotWrite, output,
                           "cannot write: is a folder (--outdir " + output + " writes into it)"};
        }
        // With a name that says its format, the format asked for may only agree with it.
        const auto named = formatOfPath(output);
        if (format && named && *format != *named) {
            return invalid("--format " + std::string(nameOf(*format)) + " contradicts the name " + output + " (" +
                           std::string(nameOf(*named)) + "); name the output " + std::string(extensionOf(*format)) +
                           " or leave --format out");
        }
        if (!format) {
            format = output == "-" ? std::optional(ImageFormat::Pbm) : named;
        }
        if (!format) {
            return invalid("cannot tell the format from " + output + ": give --format png, tiff, pbm or pdf");
        }
        plan.format = *format;
        // Several inputs to one output make a document: a page each, in the order given.
        if (inputs.files.size() > 1) {
            if (!holdsManyPages(*format)) {
                return invalid(std::string(nameOf(*format)) + " holds one page: -o takes one input; use --outdir DIR for " +
                               std::to_string(inputs.files.size()) + ", or a PDF or TIFF output for one document");
            }
            plan.document = true;
        }
        for (const auto& input : inputs.files) {
            plan.files.push_back({input.path, output, {}, input.relative, {}, input.found});
        }
        return plan;
    }
    plan.format = format.value_or(ImageFormat::Png);
    plan.outdir = *request.outdir;
    std::map<std::string, std::string> claimed;  // output -> the input that writes it
    for (const auto& input : inputs.files) {
        if (input.path == "-") {
            return invalid("standard input has no name to use in --outdir; convert it with -o OUT");
        }
        const std::string out = outputInFolder(plan.outdir, input.relative, plan.format);
        if (const auto [at, fresh] = claimed.emplace(out, input.path); !fresh) {
            return invalid(collisionText(at->second, input.path, out));
        }
        plan.files.push_back({input.path, out, plan.outdir, input.relative, {}, input.found});
    }
    return plan;
}

Outcome planSideOutputs(Plan& plan, const std::string& folder, std::string_view extension)
{
    std::map<std::string, std::string> claimed;  // side output -> the input that writes it
    for (auto& file : plan.files) {
        fs::path name;
        if (plan.outdir.empty()) {
            name = file.output == "-" ? fs::path("standard-output") : fs::path(file.output).filename();
        } else {
            name = fs::path(file.output).lexically_relative(plan.outdir);
        }
        name.replace_extension(extension);
        file.text = (fs::path(folder) / name).lexically_normal().string();
        if (plan.document) {
            continue;  // one side output, of the document
        }
        if (const auto [at, fresh] = claimed.emplace(file.text, file.input); !fresh) {
            return invalid(collisionText(at->second, file.input, file.text));
        }
    }
    return std::nullopt;
}

} // namespace qrbconv
