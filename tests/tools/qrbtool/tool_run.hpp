#pragma once
// Running the real qrbtool binary as a child process and collecting what it printed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qrbtool::test {

struct ToolRun {
    int status = -1;  // the exit status; -1 when the process did not exit normally
    std::string out;  // standard output (with `terminal`: everything the terminal showed)
    std::string err;  // standard error
    long peakKib = 0;  // the most memory the process held (its maximum resident set)
};

struct RunSettings {
    std::string input;            // written to standard input through a pipe
    std::filesystem::path outputFile;  // when set, standard output goes to this file instead
    std::filesystem::path workingDirectory;
    bool unprivileged = false;    // run as the user nobody when the tests run as root
    bool terminal = false;        // standard input, output and error on a pseudo-terminal
    long fileSizeLimit = 0;       // when set, writing a file past this many bytes fails
    // A program (found on PATH) that runs qrbtool: strace ..., which also kills it at a
    // chosen system call (killedAt) rather than after a time.
    std::vector<std::string> wrapper;
};

// Settings that run qrbtool under strace and send it `signal` at the `when`-th call of
// `syscall` in one of its threads (strace counts each thread's calls), before the call
// is made.
RunSettings killedAt(const std::string& syscall, int when, const std::string& signal = "SIGKILL");

// The path of the qrbtool binary under test.
std::string toolPath();

ToolRun runTool(const std::vector<std::string>& args, const RunSettings& settings = {});

// A fresh, empty folder for one test, removed when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The names of the entries, sorted, hidden ones included.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

std::string readText(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace qrbtool::test
