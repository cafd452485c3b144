#pragma once
// A multi-page TIFF built in memory one page at a time: a directory per page, each as
// writeTiff writes a single page, with PageNumber.

#include "failure.hpp"
#include "page_image.hpp"
#include "tiff_memory_file.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace qrbtool {

class TiffDocument {
public:
    // `pages`: how many pages the document will have, for PageNumber.
    explicit TiffDocument(std::uint32_t pages);
    ~TiffDocument();
    TiffDocument(const TiffDocument&) = delete;
    TiffDocument& operator=(const TiffDocument&) = delete;

    // The next page; the page's pixels may go once this returns.
    Outcome add(const CodedPage& page);
    // The file's bytes; nothing may be added after.
    Result<std::vector<std::uint8_t>> finish();

private:
    // The file comes first: libtiff writes into it until closed.
    std::unique_ptr<TiffMemoryFile> file_;
    TIFF* tiff_ = nullptr;
    std::uint32_t pages_ = 0;
    std::uint32_t added_ = 0;
};

} // namespace qrbtool
