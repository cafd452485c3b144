#pragma once
// An output folder held by one run: a second run into it is refused while the first
// lasts. The lock is the kernel's (flock), released when the process ends, however it ends.

#include "qrbconv/error.hpp"

#include <string>

namespace qrbconv {

class FolderLock {
public:
    // Holds `folder` (which exists) through the file `name` in it; a CannotWrite failure
    // when another run holds it, naming its process.
    static Result<FolderLock> hold(const std::string& folder, const std::string& name);

    FolderLock(FolderLock&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
    FolderLock& operator=(FolderLock&&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

} // namespace qrbconv
