#pragma once
// Helpers the tests share: reading fixture files and writing bit streams by hand.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace qrb::test {

// A file under the repository's testdata/ folder.
std::filesystem::path testdata(const std::string& relative);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
// A file's bytes as a string, as readFile reads them.
std::string fileText(const std::filesystem::path& path);

// A shell command's standard output and exit status (-1 when it did not exit).
struct CommandRun {
    int status = -1;
    std::string out;
};
CommandRun runCommand(const std::string& command);

// The lines of a text, without their line ends.
std::vector<std::string> textLines(const std::string& text);

// Writes bits most significant first, padding the last byte with zero bits.
class BitWriter {
public:
    BitWriter& bit(int value);
    BitWriter& bits(std::initializer_list<int> values);
    // `count` bits of `value`, most significant first.
    BitWriter& value(std::uint32_t value, int count);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t bitCount() const { return count_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
};

// A QRB file: a valid header with these fields, then `coded`.
std::vector<std::uint8_t> qrbFile(std::uint16_t width, std::uint16_t height, std::uint8_t flags,
                                  std::uint16_t modeWord, const std::vector<std::uint8_t>& coded);

} // namespace qrb::test
