#pragma once
// A migration as a BagIt bag (RFC 8493): the outputs under DIR/data/, and beside them the
// tag files that let anyone check the bag with `sha256sum -c` or any BagIt tool:
//
//   bagit.txt               the BagIt version and the tag files' encoding
//   manifest-sha256.txt     the SHA-256 of every file under data/
//   bag-info.txt            Bagging-Date, Payload-Oxum, the counts, the software
//   qrb-sources.txt         per line: source path, its SHA-256, the output it became (data/...),
//                           tab-separated
//   tagmanifest-sha256.txt  the SHA-256 of the four tag files above
//
// The tag files are written last, over what data/ holds then, so a resumed run that
// skips the outputs already there still lists every one of them.

#include "qrbconv/error.hpp"

#include <cstddef>
#include <span>
#include <string>

namespace qrbconv {

// Where a bag's outputs go: the payload folder below the bag.
inline constexpr const char* kBagPayload = "data";

struct BagSource {
    std::string source;  // the source as given (a path)
    std::string sha256;  // of the source's bytes
    std::string output;  // the output's path from the bag: data/...
};

struct BagSummary {
    std::string software;  // "qrbtool 0.1.0", say: the Bag-Software-Agent
    std::string date;      // YYYY-MM-DD; empty: today, in UTC
    std::size_t converted = 0;
    std::size_t failed = 0;
};

// Writes the tag files of the bag at `bag`, over every regular file below bag/data/ (links
// there are neither followed nor listed). Each file is written whole through the output
// folder's rule (no link below `bag` followed). A CannotRead or CannotWrite failure names
// the file.
Outcome writeBagTags(const std::string& bag, std::span<const BagSource> sources, const BagSummary& summary);

// A path as the manifests write it: CR, LF and % percent-encoded.
std::string bagPathText(const std::string& path);

} // namespace qrbconv
