#pragma once
// The image formats conversions write and read besides QRB, told by name, by a file name's
// extension or by a file's first bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qrbconv {

enum class ImageFormat { Png, Tiff, Pbm, Pdf };

// One row per format: what it is called and where its outputs' names and pages come from.
struct FormatRow {
    ImageFormat format;
    std::string_view name;       // as messages show it: "PNG"
    std::string_view key;        // as options and the Python package name it: "png"
    std::string_view alias;      // another name it is known by, or empty
    std::string_view extension;  // what an output gets: ".png"
    bool manyPages;              // holds a document of many pages
};

// The formats conversions write, in the order help texts list them.
std::span<const FormatRow> formatTable();
const FormatRow& rowOf(ImageFormat format);

// "png", "tiff" or "tif", "pbm", "pdf".
std::optional<ImageFormat> formatNamed(std::string_view name);
// From the extension, in any case: .png, .tif or .tiff, .pbm, .pdf.
std::optional<ImageFormat> formatOfPath(std::string_view path);
// The extension an output of the format gets: ".png", ".tif", ".pbm", ".pdf".
std::string_view extensionOf(ImageFormat format);
std::string_view nameOf(ImageFormat format);
// PDF and TIFF: many inputs to one output make a document.
bool holdsManyPages(ImageFormat format);
// From the signature at the start of the file; PDF is not read, so never PDF.
std::optional<ImageFormat> sniffFormat(std::span<const std::uint8_t> file);

} // namespace qrbconv
