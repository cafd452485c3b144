#include "qrbconv/pbm_format.hpp"

#include "qrbconv/bilevel.hpp"
#include "qrbconv/numbers.hpp"

#include <string_view>

namespace qrbconv {

namespace {

// Reads the header's tokens: white space and comments (from '#' to the line end) apart.
class HeaderTokens {
public:
    explicit HeaderTokens(std::span<const std::uint8_t> file) : file_(file) {}

    std::string_view next()
    {
        skipSpaceAndComments();
        const std::size_t start = at_;
        while (at_ < file_.size() && !isSpace(file_[at_]) && file_[at_] != '#') {
            ++at_;
        }
        return {reinterpret_cast<const char*>(file_.data()) + start, at_ - start};
    }
    // Past the one white-space byte that ends the header of a P4 file.
    std::size_t rasterStart() const { return at_ + 1; }
    std::size_t position() const { return at_; }
    void skipSpaceAndComments()
    {
        while (at_ < file_.size()) {
            if (file_[at_] == '#') {
                while (at_ < file_.size() && file_[at_] != '\n' && file_[at_] != '\r') {
                    ++at_;
                }
            } else if (isSpace(file_[at_])) {
                ++at_;
            } else {
                break;
            }
        }
    }
    std::uint8_t byteAt(std::size_t i) const { return file_[i]; }
    bool atEnd() const { return at_ >= file_.size(); }
    void advance() { ++at_; }

private:
    static bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    std::span<const std::uint8_t> file_;
    std::size_t at_ = 0;
};

Failure notPbm(const std::string& name, const std::string& why)
{
    return {ErrorKind::NotQrb, name, "not a readable PBM file: " + why};
}

Failure endsEarly(const std::string& name)
{
    return {ErrorKind::Damaged, name, "damaged PBM file: its pixel data end early"};
}

} // namespace

std::vector<std::uint8_t> writePbm(const CodedPage& page)
{
    const qrb::Bitmap& pixels = page.pixels;
    const std::string header = "P4\n" + std::to_string(pixels.width) + " " + std::to_string(pixels.height) + "\n";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    const std::size_t rowBytes = pixels.stride;
    file.resize(header.size() + rowBytes * pixels.height);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        copyRow(pixels.row(y), pixels.width, !page.oneIsBlack, file.data() + header.size() + rowBytes * y);
    }
    return file;
}

Result<SourceImage> readPbm(std::span<const std::uint8_t> file, const std::string& name)
{
    HeaderTokens tokens(file);
    const std::string_view magic = tokens.next();
    if (magic != "P4" && magic != "P1") {
        return notPbm(name, "it does not start with P4 or P1");
    }
    // The magic number made it a PBM file: what follows is damaged or too large, not
    // another format.
    const auto width = parseUnsigned(tokens.next(), 0, UINT32_MAX);
    const auto height = parseUnsigned(tokens.next(), 0, UINT32_MAX);
    if (!width || !height) {
        return Failure{ErrorKind::Damaged, name, "damaged PBM file: its header has no width and height"};
    }
    if (auto refused = refuseSize(*width, *height, name)) {
        return *refused;
    }
    SourceImage image;
    image.black = qrb::Bitmap(static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height));
    qrb::Bitmap& black = *image.black;
    if (magic == "P4") {
        const std::size_t start = tokens.rasterStart();
        const std::size_t needed = std::size_t{black.stride} * black.height;
        if (tokens.position() >= file.size() || start > file.size() || file.size() - start < needed) {
            return endsEarly(name);
        }
        for (std::uint32_t y = 0; y < black.height; ++y) {
            copyRow(file.subspan(start + std::size_t{black.stride} * y, black.stride), black.width, false,
                    black.row(y).data());
        }
        return image;
    }
    // P1: one character '0' or '1' per pixel, white space and comments anywhere between.
    for (std::uint32_t y = 0; y < black.height; ++y) {
        for (std::uint32_t x = 0; x < black.width; ++x) {
            tokens.skipSpaceAndComments();
            if (tokens.atEnd()) {
                return endsEarly(name);
            }
            const std::uint8_t c = tokens.byteAt(tokens.position());
            if (c != '0' && c != '1') {
                return Failure{ErrorKind::Damaged, name, "damaged PBM file: its pixel data hold more than 0 and 1"};
            }
            black.setPixel(x, y, c == '1');
            tokens.advance();
        }
    }
    return image;
}

} // namespace qrbconv
