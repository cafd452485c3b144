#pragma once
// Termination requests held back while an output has a part-file name: SIGTERM, SIGINT
// and SIGHUP that arrive while any thread is between naming a part file and renaming it
// over its target take effect as soon as the last such thread is done, so they leave no
// part file. SIGKILL cannot be held; part_files.hpp says what clears up after it.

namespace qrbconv {

// Installs the handlers: an opt-in for the process that owns its signals (qrbtool's
// main() calls it once; a library's host such as Python does not). Without it the holds
// do nothing.
void holdTerminationWhileNaming();

// The stretch during which a part file has its name.
class TerminationHold {
public:
    TerminationHold();
    ~TerminationHold();
    TerminationHold(const TerminationHold&) = delete;
    TerminationHold& operator=(const TerminationHold&) = delete;
};

} // namespace qrbconv
