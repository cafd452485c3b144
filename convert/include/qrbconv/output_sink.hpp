#pragma once
// Where a writer puts an output's bytes: a file open for reading and writing, at offset 0,
// that becomes the output only if the writer succeeds. The first failed write's errno is
// kept, so that the output's failure says "disk full" rather than what the library that
// wrote makes of it.

#include <cstdint>
#include <span>

namespace qrbconv {

class OutputSink {
public:
    explicit OutputSink(int fd) : fd_(fd) {}

    // For reading back and seeking; the sink owns the descriptor, not its user.
    int fd() const { return fd_; }
    // Writes every byte at the file offset, retrying after interruptions and short writes;
    // false, with error() set, when that fails.
    bool write(std::span<const std::uint8_t> bytes);
    // Notes a failure of a read or a seek done on fd(); the first is kept.
    void fail(int error);
    // The errno of the first failure, 0 when none.
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

// Writes every byte to `fd`, retrying after interruptions and short writes; the errno of a
// failure, 0 on success.
int writeAll(int fd, std::span<const std::uint8_t> bytes);

} // namespace qrbconv
