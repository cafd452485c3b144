#include "qrb/info.hpp"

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

std::optional<FileInfo> describe(std::span<const std::uint8_t> file)
{
    HeaderHost host(file);
    FileHeader header;
    if (!recogniseFile(host, MemoryHost::kFileHandle, header)) {
        return std::nullopt;
    }
    FileInfo info;
    info.width = header.width;
    info.height = header.height;
    info.orientation = header.flags.orientationCode();
    info.oneIsBlack = header.flags.oneIsBlack();
    info.modeWord = header.modeWord.value;
    info.synthesisFlags = header.modeWord.hasSynthesisFlags();
    info.narrowRuns = header.flags.narrowRuns();
    info.fileBytes = file.size();
    info.codedBytes = file.size() - kHeaderSize;
    return info;
}

} // namespace qrb
