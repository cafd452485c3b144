#include "qrbconv/format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace qrbconv {

namespace {

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool startsWith(std::span<const std::uint8_t> file, std::span<const std::uint8_t> signature)
{
    return file.size() >= signature.size() && std::equal(signature.begin(), signature.end(), file.begin());
}

} // namespace

namespace {

constexpr std::array<FormatRow, 4> kFormats{{
    {ImageFormat::Png, "PNG", "png", "", ".png", false},
    {ImageFormat::Tiff, "TIFF", "tiff", "tif", ".tif", true},
    {ImageFormat::Pbm, "PBM", "pbm", "", ".pbm", false},
    {ImageFormat::Pdf, "PDF", "pdf", "", ".pdf", true},
}};

} // namespace

std::span<const FormatRow> formatTable() { return kFormats; }

const FormatRow& rowOf(ImageFormat format)
{
    for (const auto& row : kFormats) {
        if (row.format == format) {
            return row;
        }
    }
    return kFormats.front();
}

std::optional<ImageFormat> formatNamed(std::string_view name)
{
    const std::string lower = lowerCase(name);
    for (const auto& row : kFormats) {
        if (lower == row.key || (!row.alias.empty() && lower == row.alias)) {
            return row.format;
        }
    }
    return std::nullopt;
}

std::optional<ImageFormat> formatOfPath(std::string_view path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return std::nullopt;
    }
    return formatNamed(path.substr(dot + 1));
}

std::string_view extensionOf(ImageFormat format) { return rowOf(format).extension; }

std::string_view nameOf(ImageFormat format) { return rowOf(format).name; }

bool holdsManyPages(ImageFormat format) { return rowOf(format).manyPages; }

std::optional<ImageFormat> sniffFormat(std::span<const std::uint8_t> file)
{
    static constexpr std::array<std::uint8_t, 8> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::array<std::uint8_t, 4> tiffLittle{'I', 'I', 42, 0};
    static constexpr std::array<std::uint8_t, 4> tiffBig{'M', 'M', 0, 42};
    static constexpr std::array<std::uint8_t, 4> bigTiffLittle{'I', 'I', 43, 0};
    static constexpr std::array<std::uint8_t, 4> bigTiffBig{'M', 'M', 0, 43};
    if (startsWith(file, png)) {
        return ImageFormat::Png;
    }
    if (startsWith(file, tiffLittle) || startsWith(file, tiffBig) || startsWith(file, bigTiffLittle) ||
        startsWith(file, bigTiffBig)) {
        return ImageFormat::Tiff;
    }
    if (file.size() >= 2 && file[0] == 'P' && (file[1] == '4' || file[1] == '1')) {
        return ImageFormat::Pbm;
    }
    return std::nullopt;
}

} // namespace qrbconv
