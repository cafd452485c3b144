#include "qrb/info.hpp"

#include "api/file_bytes.hpp"
#include "decoder/recognise.hpp"
#include "host/memory_host.hpp"

namespace qrb {

namespace {

// Recognition reads nothing but the header and delivers no rows.
class HeaderHost final : public MemoryHost {
public:
    explicit HeaderHost(std::span<const std::uint8_t> file) : MemoryHost(file, 0, 0) {}
    void deliverRow(const std::uint8_t*, std::uint32_t, std::int32_t) override {}
};

} // namespace

const char* orientationText(std::uint32_t code)
{
    return code == kStoredTopDown ? "stored top-down" : "stored bottom-up";
}

const char* recognitionText(Recognition recognition)
{
    switch (recognition) {
    case Recognition::Qrb:
        return "a QRB file";
    case Recognition::TooShort:
        return "shorter than a QRB header";
    case Recognition::NotQrb:
        return "not a QRB file";
    case Recognition::CannotRead:
        return "cannot be read";
    }
    return "unknown";
}

Description describe(std::span<const std::uint8_t> file)
{
    Description described;
    if (file.size() < kHeaderSize) {
        described.recognition = Recognition::TooShort;
        return described;
    }
    HeaderHost host(file);
    FileHeader header;
    if (!recogniseFile(host, MemoryHost::kFileHandle, header)) {
        described.recognition = Recognition::NotQrb;
        return described;
    }
    described.recognition = Recognition::Qrb;
    FileInfo& info = described.info;
    info.width = header.width;
    info.height = header.height;
    info.orientation = header.flags.orientationCode();
    info.oneIsBlack = header.flags.oneIsBlack();
    info.modeWord = header.modeWord.value;
    info.synthesisFlags = header.modeWord.hasSynthesisFlags();
    info.narrowRuns = header.flags.narrowRuns();
    info.fileBytes = file.size();
    info.codedBytes = file.size() - kHeaderSize;
    return described;
}

Description describeFile(const std::filesystem::path& path)
{
    const FileBytes file = readFileBytes(path);
    if (file.error) {
        Description described;
        described.recognition = Recognition::CannotRead;
        described.error = file.error;
        return described;
    }
    return describe(file.bytes);
}

} // namespace qrb
