#pragma once
// The hidden part files that replacing an output goes through, and their removal when a
// killed run left one behind.
//
// A finished output replaces an existing file by a rename from a name beside it, and
// nothing can rename an unnamed file over another: between the link and the rename the
// file has that name, and a kill there leaves it. Its name says who made it,
// ".NAME.qrbtool-PID-NNNNNN.part", so a later run writing into the same folder removes
// the part files of writers that are gone.

#include <filesystem>
#include <random>
#include <string>

namespace qrbconv {

// A fresh part-file name beside `target`, naming this process.
std::string partFileName(const std::filesystem::path& target, std::random_device& entropy);

// Removes the part files in `folder` (not below it) that a conversion made, that belong to
// this user and whose writing process no longer runs. Nothing else is touched, and a
// failure to remove one is no error.
void removeStalePartFiles(const std::filesystem::path& folder);

} // namespace qrbconv
