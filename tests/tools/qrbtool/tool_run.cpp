#include "tool_run.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qrbtool::test {

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

bool dropsPrivileges(const RunSettings& settings) { return settings.unprivileged && ::geteuid() == 0; }

[[noreturn]] void execTool(const std::string& program, const std::vector<std::string>& args,
                           const RunSettings& settings)
{
    if (!settings.workingDirectory.empty() && ::chdir(settings.workingDirectory.c_str()) != 0) {
        std::_Exit(126);
    }
    if (dropsPrivileges(settings)) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            std::_Exit(126);
        }
    }
    if (settings.fileSizeLimit > 0) {
        // As `ulimit -f` sets it: SIGXFSZ is left to the program, which must survive it.
        const rlimit limit{static_cast<rlim_t>(settings.fileSizeLimit), static_cast<rlim_t>(settings.fileSizeLimit)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::_Exit(126);
        }
    }
    std::vector<std::string> all = settings.wrapper;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::_Exit(127);
}

// The exit status, and the child's peak memory in `peakKib`.
int waitFor(pid_t pid, long* peakKib = nullptr)
{
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("wait4 failed");
        }
    }
    if (peakKib != nullptr) {
        *peakKib = usage.ru_maxrss;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The user nobody may not reach the build tree (a clone under /root, say): an unprivileged
// run executes a copy of the binary from a folder open to all.
class ProgramCopy {
public:
    explicit ProgramCopy(bool needed)
    {
        if (!needed) {
            return;
        }
        folder_ = std::make_unique<ScratchFolder>();
        path_ = (*folder_ / "qrbtool").string();
        fs::copy_file(toolPath(), path_);
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    std::string program() const { return folder_ ? path_ : toolPath(); }

private:
    std::unique_ptr<ScratchFolder> folder_;
    std::string path_;
};

ToolRun runOnTerminal(const std::vector<std::string>& args, const RunSettings& settings)
{
    const ProgramCopy copy(dropsPrivileges(settings));
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        execTool(copy.program(), args, settings);
    }
    ToolRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            run.out.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child has closed the terminal
        }
    }
    ::close(master);
    run.status = waitFor(pid);
    return run;
}

} // namespace

std::string toolPath() { return QRBTOOL; }

RunSettings killedAt(const std::string& syscall, int when, const std::string& signal)
{
    RunSettings settings;
    settings.wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall,
                        "-e", "inject=" + syscall + ":signal=" + signal + ":when=" + std::to_string(when)};
    return settings;
}

ToolRun runTool(const std::vector<std::string>& args, const RunSettings& settings)
{
    if (settings.terminal) {
        return runOnTerminal(args, settings);
    }
    const ProgramCopy copy(dropsPrivileges(settings));
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    int outputFile = -1;
    if (!settings.outputFile.empty()) {
        outputFile = ::open(settings.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outputFile < 0) {
            throw std::runtime_error("cannot open " + settings.outputFile.string());
        }
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(outputFile >= 0 ? outputFile : out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        execTool(copy.program(), args, settings);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (outputFile >= 0) {
        ::close(outputFile);
    }
    // Feed standard input while draining both outputs, so that no pipe fills up.
    ToolRun run;
    std::size_t fed = 0;
    int inFd = in[1];
    if (settings.input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    int outFd = out[0];
    int errFd = err[0];
    char buffer[65536];
    while (inFd >= 0 || outFd >= 0 || errFd >= 0) {
        pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("poll failed");
        }
        if (inFd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t done = ::write(inFd, settings.input.data() + fed, settings.input.size() - fed);
            if (done > 0) {
                fed += static_cast<std::size_t>(done);
            }
            if ((done < 0 && errno != EAGAIN) || fed == settings.input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
        for (int i = 1; i < 3; ++i) {
            int& fd = i == 1 ? outFd : errFd;
            std::string& text = i == 1 ? run.out : run.err;
            if (fd >= 0 && (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got > 0) {
                    text.append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    ::close(fd);
                    fd = -1;
                }
            }
        }
    }
    run.status = waitFor(pid, &run.peakKib);
    return run;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "qrbtool-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    // Open to the unprivileged runs too.
    fs::permissions(path_, fs::perms::all);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    fs::permissions(path_, fs::perms::all, ignored);
    // Links are left alone: permissions on a link would change the file it names.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        if (!entry.is_symlink(ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace qrbtool::test
