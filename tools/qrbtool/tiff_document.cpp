#include "tiff_document.hpp"

#include "tiff_format.hpp"

namespace qrbtool {

namespace {

Failure failed(const TiffMemoryFile& file) { return {ExitStatus::Internal, "TIFF writer failed: " + file.error}; }

} // namespace

TiffDocument::TiffDocument(std::uint32_t pages) : file_(std::make_unique<TiffMemoryFile>()), pages_(pages)
{
    tiff_ = openTiffMemory(*file_, "w");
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

Result<std::vector<std::uint8_t>> TiffDocument::finish()
{
    if (tiff_ == nullptr || added_ != pages_) {
        return failed(*file_);
    }
    TIFFClose(tiff_);
    tiff_ = nullptr;
    if (!file_->error.empty()) {
        return failed(*file_);
    }
    return std::move(file_->output);
}

} // namespace qrbtool
