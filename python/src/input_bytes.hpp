#pragma once
// The bytes of any contiguous Python buffer (bytes, bytearray, memoryview, mmap), held
// for as long as this lives: a bytearray cannot be resized under it, so the bytes stay
// valid while the GIL is released.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>

namespace qrb::python {

class InputBytes {
public:
    // Throws TypeError for an object without a contiguous buffer.
    explicit InputBytes(const pybind11::object& source);
    ~InputBytes();
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    std::span<const std::uint8_t> bytes() const
    {
        return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
    }

private:
    Py_buffer view_{};
};

} // namespace qrb::python
