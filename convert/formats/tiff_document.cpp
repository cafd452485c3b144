#include "formats/tiff_document.hpp"

#include "qrbconv/tiff_format.hpp"

namespace qrbconv {

namespace {

Failure failed(const TiffSinkFile& file) { return {ErrorKind::Internal, {}, "TIFF writer failed: " + file.error}; }

} // namespace

TiffDocument::TiffDocument(OutputSink& sink, std::uint32_t pages)
    : file_(std::make_unique<TiffSinkFile>(TiffSinkFile{sink, {}})), pages_(pages)
{
    tiff_ = openTiffSink(*file_);
}

TiffDocument::~TiffDocument()
{
    if (tiff_ != nullptr) {
        TIFFClose(tiff_);
    }
}

Outcome TiffDocument::add(const CodedPage& page)
{
    if (tiff_ == nullptr || added_ >= pages_) {
        return failed(*file_);
    }
    if (!writeTiffPage(tiff_, page, TiffPageNumber{added_, pages_})) {
        return failed(*file_);
    }
    ++added_;
    return std::nullopt;
}

Outcome TiffDocument::addCoded(const TiffCodedShape& shape, std::span<const std::uint8_t> g4)
{
    if (tiff_ == nullptr || added_ >= pages_) {
        return failed(*file_);
    }
    if (!writeTiffG4Page(tiff_, shape, g4, TiffPageNumber{added_, pages_})) {
        return failed(*file_);
    }
    ++added_;
    return std::nullopt;
}

Outcome TiffDocument::finish()
{
    if (tiff_ == nullptr || added_ != pages_) {
        return failed(*file_);
    }
    // TIFFClose writes nothing more after the last directory, and says nothing of a
    // failure: what went wrong is in the error kept, or the sink's.
    TIFFClose(tiff_);
    tiff_ = nullptr;
    if (!file_->error.empty()) {
        return failed(*file_);
    }
    return std::nullopt;
}

} // namespace qrbconv
