#pragma once
// The image formats qrbtool writes and reads besides QRB, told by name, by a file name's
// extension or by a file's first bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qrbtool {

enum class ImageFormat { Png, Tiff, Pbm, Pdf };

// "png", "tiff" or "tif", "pbm", "pdf".
std::optional<ImageFormat> formatNamed(std::string_view name);
// From the extension, in any case: .png, .tif or .tiff, .pbm, .pdf.
std::optional<ImageFormat> formatOfPath(std::string_view path);
// The extension an output of the format gets: ".png", ".tif", ".pbm", ".pdf".
std::string_view extensionOf(ImageFormat format);
std::string_view nameOf(ImageFormat format);
// From the signature at the start of the file; PDF is not read, so never PDF.
std::optional<ImageFormat> sniffFormat(std::span<const std::uint8_t> file);

} // namespace qrbtool
