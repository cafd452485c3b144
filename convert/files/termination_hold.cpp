#include "qrbconv/termination_hold.hpp"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace qrbconv {

namespace {

// Shared with the signal handler, which can reach nothing else: how many threads are
// inside a hold, and the termination signal that arrived meanwhile (0: none).
std::atomic<int> holders{0};
std::atomic<int> pending{0};

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Ends the process as the signal would have.
void terminateBy(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void onTermination(int signal)
{
    pending.store(signal);
    if (holders.load() == 0) {
        terminateBy(signal);
    }
}

void release()
{
    if (holders.fetch_sub(1) == 1) {
        if (const int signal = pending.load(); signal != 0) {
            terminateBy(signal);
        }
    }
}

} // namespace

void holdTerminationWhileNaming()
{
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TerminationHold::TerminationHold()
{
    holders.fetch_add(1);
    if (pending.load() != 0) {
        // Terminating already: name nothing more, and wait for the end.
        release();
        for (;;) {
            ::pause();
        }
    }
}

TerminationHold::~TerminationHold() { release(); }

} // namespace qrbconv
