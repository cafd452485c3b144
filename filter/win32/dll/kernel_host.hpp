#pragma once
// The decoder's host inside the DLL: every service goes to a kernel import, and the
// destination image is the host's records, read and written where they lie. One lives on
// the stack of each fltInfo or fltLoad call; it owns nothing.

#include "dll/host_records.hpp"
#include "host/host.hpp"

#include <cstdint>

namespace qrb::win32 {

class KernelHost final : public Host {
public:
    // Recognition: only the file services are used.
    KernelHost() = default;
    // A load into the destination that `request` describes.
    explicit KernelHost(const LoadRequest& request);

    void* allocate(std::uint32_t size, AllocationSite site) override;
    void release(void* block, AllocationSite site) override;
    void seekToStart(HostHandle file) override;
    std::int32_t read(HostHandle handle, void* buffer, std::int32_t count) override;
    HostHandle openReader(HostHandle file) override;
    void closeReader(HostHandle reader) override;
    void setPalette(const Palette& palette) override;

    std::int32_t imageHeight() override;
    std::uint32_t recordedHeight() override;
    void setOrientation(std::uint32_t code) override;
    void deliverRow(const std::uint8_t* row, std::uint32_t flags, std::int32_t index) override;

private:
    std::uint8_t* fileInfo_ = nullptr;
    std::uint8_t* descriptor_ = nullptr;
    RowCallback rowCallback_ = nullptr;
    std::uint32_t user_ = 0;
};

} // namespace qrb::win32
