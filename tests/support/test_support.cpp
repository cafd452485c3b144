#include "test_support.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace qrb::test {

std::filesystem::path testdata(const std::string& relative) { return std::filesystem::path(QRB_TESTDATA) / relative; }

std::string fileText(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), {}};
}

CommandRun runCommand(const std::string& command)
{
    CommandRun result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        result.out.append(chunk, n);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> textLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

BitWriter& BitWriter::bit(int value)
{
    if (count_ % 8 == 0) {
        bytes_.push_back(0);
    }
    if (value != 0) {
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> (count_ % 8)));
    }
    ++count_;
    return *this;
}

BitWriter& BitWriter::bits(std::initializer_list<int> values)
{
    for (int v : values) {
        bit(v);
    }
    return *this;
}

BitWriter& BitWriter::value(std::uint32_t v, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        bit(static_cast<int>((v >> i) & 1));
    }
    return *this;
}

std::vector<std::uint8_t> qrbFile(std::uint16_t width, std::uint16_t height, std::uint8_t flags,
                                  std::uint16_t modeWord, const std::vector<std::uint8_t>& coded)
{
    std::vector<std::uint8_t> file{'V', 'E', 'S', 'K', 'T', 'E', 'S', 'T', 0, 0, 0, 0, 0, 0, 0, 0};
    auto le16 = [&](std::uint16_t v) {
        file.push_back(static_cast<std::uint8_t>(v & 0xFF));
        file.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    le16(width);
    le16(height);
    file.push_back(1);
    file.push_back(flags);
    le16(modeWord);
    file.insert(file.end(), coded.begin(), coded.end());
    return file;
}

} // namespace qrb::test
