#include "cli/console.hpp"

#include <cstdio>
#include <unistd.h>

namespace qrbtool {

namespace {

constexpr std::size_t kBarWidth = 40;

} // namespace

void Console::begin(std::size_t total, bool many)
{
    std::lock_guard lock(mutex_);
    total_ = total;
    done_ = 0;
    bar_ = many && ::isatty(STDERR_FILENO) == 1;
    if (bar_) {
        drawBar();
    }
}

void Console::report(const std::string& line)
{
    std::lock_guard lock(mutex_);
    if (bar_) {
        clearBar();
    }
    std::fprintf(stderr, "qrbtool: %s\n", line.c_str());
    if (bar_) {
        drawBar();
    }
}

void Console::advance()
{
    std::lock_guard lock(mutex_);
    ++done_;
    if (bar_) {
        drawBar();
    }
}

void Console::finish()
{
    std::lock_guard lock(mutex_);
    if (bar_) {
        clearBar();
        bar_ = false;
    }
}

void Console::drawBar()
{
    const std::size_t filled = total_ > 0 ? done_ * kBarWidth / total_ : kBarWidth;
    std::string bar(kBarWidth, ' ');
    bar.replace(0, filled, filled, '#');
    std::fprintf(stderr, "\r[%s] %zu/%zu files", bar.c_str(), done_, total_);
    std::fflush(stderr);
}

void Console::clearBar()
{
    // Back to the line start and erase to its end.
    std::fputs("\r\033[K", stderr);
}

} // namespace qrbtool
