#include "qrbconv/qrb_input.hpp"

#include "qrbconv/input_file.hpp"
#include "qrb/qrb.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace qrbconv {

namespace {

constexpr std::size_t kHeaderBytes = QRB_HEADER_SIZE;

} // namespace

std::string notQrbText(std::size_t fileBytes)
{
    if (fileBytes < kHeaderBytes) {
        return "not a QRB file (" + std::to_string(fileBytes) + " bytes, shorter than a QRB header)";
    }
    return "not a QRB file";
}

namespace {

bool namedOrMarkedAsQrb(const std::string& path, std::span<const std::uint8_t> bytes)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Beginning with the magic (as far as it goes), whatever the length: a page cut short, or
    // one whose header was damaged after it.
    const std::size_t shared = std::min(bytes.size(), std::size_t{QRB_MAGIC_SIZE});
    return extension == ".qrb" ||
           (shared > 0 && std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(shared), QRB_MAGIC));
}

} // namespace

bool meantAsQrb(const std::string& path, std::span<const std::uint8_t> bytes)
{
    // A whole header: recognition alone decides.
    return bytes.size() < kHeaderBytes && namedOrMarkedAsQrb(path, bytes);
}

bool foundAsQrb(const std::string& path, std::span<const std::uint8_t> bytes) { return namedOrMarkedAsQrb(path, bytes); }

Failure notQrbFailure(const std::string& name, std::span<const std::uint8_t> bytes, bool found)
{
    if (found && bytes.size() >= kHeaderBytes && foundAsQrb(name, bytes)) {
        return {ErrorKind::Damaged, name, "damaged page: its header is not a QRB header (its magic or byte 20 damaged)"};
    }
    if (meantAsQrb(name, bytes)) {
        return {ErrorKind::Damaged,
                name, "damaged page: " + std::to_string(bytes.size()) + " bytes, shorter than a QRB header"};
    }
    return {ErrorKind::NotQrb, name, notQrbText(bytes.size())};
}

Result<QrbFile> readQrbFile(const std::string& path)
{
    auto bytes = readInput(path);
    if (!bytes.ok()) {
        return bytes.failure();
    }
    const auto info = qrb::describe(bytes.value());
    if (!info) {
        return notQrbFailure(inputName(path), bytes.value());
    }
    return QrbFile{std::move(bytes.value()), *info};
}

std::string damageText(const qrb::DecodeResult& result, std::uint64_t codedBytes)
{
    if (codedBytes == 0 && !result.complete()) {
        return "no coded data: the file ends after its header";
    }
    return qrb::resultText(result);
}

ErrorKind kindOf(qrb::DecodeStatus status)
{
    switch (status) {
    case qrb::DecodeStatus::Truncated:
    case qrb::DecodeStatus::InvalidData:
        return ErrorKind::Damaged;
    case qrb::DecodeStatus::HeaderIncomplete:
    case qrb::DecodeStatus::NotQrb:
        return ErrorKind::NotQrb;
    case qrb::DecodeStatus::CannotRead:
        return ErrorKind::CannotRead;
    case qrb::DecodeStatus::TooLarge:
        return ErrorKind::Refused;
    case qrb::DecodeStatus::Complete:  // not a failure: never asked
    case qrb::DecodeStatus::NoMemory:
    case qrb::DecodeStatus::Stopped:
        return ErrorKind::Internal;
    }
    return ErrorKind::Internal;
}

} // namespace qrbconv
