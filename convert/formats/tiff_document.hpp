#pragma once
// A multi-page TIFF written into an output sink one page at a time: a directory per page,
// each as writeTiff writes a single page, with PageNumber. Nothing of a page stays in
// memory once it is added.

#include "qrbconv/error.hpp"
#include "qrbconv/output_sink.hpp"
#include "qrbconv/page_image.hpp"
#include "formats/tiff_sink_file.hpp"
#include "qrbconv/tiff_format.hpp"

#include <cstdint>
#include <memory>

namespace qrbconv {

class TiffDocument {
public:
    // `pages`: how many pages the document will have, for PageNumber.
    TiffDocument(OutputSink& sink, std::uint32_t pages);
    ~TiffDocument();
    TiffDocument(const TiffDocument&) = delete;
    TiffDocument& operator=(const TiffDocument&) = delete;

    // The next page; the page's pixels may go once this returns.
    Outcome add(const CodedPage& page);
    // The next page, already coded as G4 data.
    Outcome addCoded(const TiffCodedShape& shape, std::span<const std::uint8_t> g4);
    // Writes what is left; nothing may be added after.
    Outcome finish();

private:
    // The file comes first: libtiff writes through it until closed.
    std::unique_ptr<TiffSinkFile> file_;
    TIFF* tiff_ = nullptr;
    std::uint32_t pages_ = 0;
    std::uint32_t added_ = 0;
};

} // namespace qrbconv
