#pragma once
// Standard error for a run over many files: messages from any thread, one whole line at a
// time, and a progress bar below them when standard error is a terminal.

#include "qrbconv/document.hpp"

#include <cstddef>
#include <mutex>
#include <string>

namespace qrbtool {

class Console : public qrbconv::Progress {
public:
    // The bar is drawn only for many files and when standard error is a terminal.
    void begin(std::size_t total, bool many) override;

    // Prints "qrbtool: <line>", above the bar when there is one.
    void report(const std::string& line) override;
    // One more file is done.
    void advance() override;
    // Clears the bar.
    void finish() override;

private:
    void drawBar();
    void clearBar();

    std::mutex mutex_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    bool bar_ = false;
};

} // namespace qrbtool
