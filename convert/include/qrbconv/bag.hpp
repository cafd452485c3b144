#pragma once
// A migration as a BagIt bag (RFC 8493): the outputs under DIR/data/, and beside them the
// tag files that let anyone check the bag with `sha256sum -c` or any BagIt tool:
//
//   bagit.txt               the BagIt version and the tag files' encoding
//   manifest-sha256.txt     the SHA-256 of every file under data/
//   bag-info.txt            Bagging-Date, Payload-Oxum, the counts, the software
//   qrb-sources.txt         per line: source path (below the source root given), its SHA-256,
//                           the output it became (data/...), tab-separated
//   qrb-failures.txt        per line: each source that failed, its status and why
//   tagmanifest-sha256.txt  the SHA-256 of the tag files above
//
// The payload manifest lists exactly the outputs the job's record vouches for, those kept
// from an earlier run included; anything else under data/ is a stray: named and the bag
// refused, or removed when asked.

#include "qrbconv/error.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrbconv {

// Where a bag's outputs go: the payload folder below the bag.
inline constexpr const char* kBagPayload = "data";

struct BagSource {
    std::string source;  // the source as given (a path)
    std::string sha256;  // of the source's bytes
    std::string output;  // the output's path from the bag: data/...
};

struct BagOutput {
    std::string path;    // from the bag: data/...
    std::string sha256;  // of its bytes, as the record has them
    std::uint64_t bytes = 0;
};

struct BagFailure {
    std::string source;  // as BagSource's
    std::string status;  // the record's word: "damaged", ...
    std::string message;
};

struct BagSummary {
    std::string software;  // "qrbtool 0.1.0", say: the Bag-Software-Agent
    std::string date;      // YYYY-MM-DD; empty: today, in UTC
    std::size_t converted = 0;
    std::size_t failed = 0;
    // The folders the sources were found in (absolute): a Source-Folder line each, so that
    // the bag can be checked against its sources (bag_check.hpp).
    std::vector<std::string> sourceFolders;
};

struct BagContents {
    std::vector<BagOutput> outputs;
    std::vector<BagSource> sources;
    std::vector<BagFailure> failures;
};

// Writes the tag files of the bag at `bag` over `contents`. Each file is written whole
// through the output folder's rule (no link below `bag` followed). A file below data/ that
// is not one of the outputs is a stray: with `removeStrays` it is removed; without, the
// tag files are removed (the folder is no bag that checks) and a CannotWrite failure names
// the strays. A CannotRead or CannotWrite failure names the file.
Outcome writeBagTags(const std::string& bag, const BagContents& contents, const BagSummary& summary,
                     bool removeStrays);

// The tag files, by name, in the order they are written.
std::span<const char* const> bagTagFiles();

// A path as the manifests write it: CR, LF and % percent-encoded.
std::string bagPathText(const std::string& path);

} // namespace qrbconv
