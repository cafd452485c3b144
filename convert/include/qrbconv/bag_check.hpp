#pragma once
// A bag made by a conversion (bag.hpp) checked as it stands: both manifests against the
// files, the Payload-Oxum against the payload, nothing under data/ left out, and each
// source its qrb-sources.txt names against its SHA-256 where it is still to be found.

#include "qrbconv/error.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace qrbconv {

struct BagCheck {
    std::vector<Failure> problems;  // each naming the file (or the bag) and what is wrong
    std::size_t payloadFiles = 0;   // checked against the payload manifest
    std::size_t tagFiles = 0;       // checked against the tag manifest
    std::size_t sourcesChecked = 0;
    std::size_t sourcesGone = 0;    // recorded, no longer in any source folder the bag names
};

// Reads and checks the bag at `bag`; a bag that cannot be read at all is one problem.
BagCheck checkBag(const std::string& bag);

} // namespace qrbconv
