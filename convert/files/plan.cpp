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

Outcome planDocumentsPerFolder(Plan& plan)
{
    std::vector<PlannedFile> documents;
    std::map<std::string, std::size_t> byFolder;  // the folder -> its document
    std::map<std::string, std::string> claimed;    // output -> the folder that writes it
    for (auto& file : plan.files) {
        const fs::path relative = file.relative;
        const fs::path input = file.input;
        // The folder the file was given or found from, and its own folder below that.
        fs::path root = input;
        for (auto part = relative.begin(); part != relative.end(); ++part) {
            root = root.parent_path();
        }
        const fs::path below = relative.parent_path();
        const fs::path folder = (below.empty() ? root : root / below).lexically_normal();
        fs::path whole = fs::absolute(root).lexically_normal();
        if (whole.filename().empty()) {
            whole = whole.parent_path();  // "scans/" as "scans"
        }
        const std::string name = below.empty() ? whole.filename().string() : below.string();
        auto [at, fresh] = byFolder.emplace(folder.string(), documents.size());
        if (fresh) {
            const std::string output =
                (fs::path(plan.outdir) / (name + std::string(extensionOf(plan.format)))).lexically_normal().string();
            if (const auto [other, free] = claimed.emplace(output, folder.string()); !free) {
                return invalid(collisionText(other->second, folder.string(), output));
            }
            documents.push_back({folder.string(), output, file.within, name, {}, false, {}});
        }
        documents[at->second].pages.push_back(std::move(file));
    }
    plan.files = std::move(documents);
    return std::nullopt;
}

Outcome planSideOutputs(Plan& plan, const std::string& folder, std::string_view extension,
                        std::string PlannedFile::*side)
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
        std::string& path = file.*side;
        path = (fs::path(folder) / name).lexically_normal().string();
        if (plan.document) {
            continue;  // one side output, of the document
        }
        if (const auto [at, fresh] = claimed.emplace(path, file.input); !fresh) {
            return invalid(collisionText(at->second, file.input, path));
        }
    }
    return std::nullopt;
}

std::span<const SideOutputKind> sideOutputKinds()
{
    static constexpr SideOutputKind kinds[] = {
        {"text", &PdfOptions::textFolder, &PlannedFile::text, ".txt"},
        {"alto", &PdfOptions::altoFolder, &PlannedFile::alto, ".xml"},
        {"hocr", &PdfOptions::hocrFolder, &PlannedFile::hocr, ".hocr"},
    };
    return kinds;
}

} // namespace qrbconv
