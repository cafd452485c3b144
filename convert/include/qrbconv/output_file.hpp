#pragma once
// Writing an output file so that no half-written file is ever left in its place: the bytes
// go to an unnamed file (or, where there are none, a hidden one) in the target's folder,
// which gets the target's name only once everything is written and flushed. Replacing an
// existing file passes through a part file named by part_files.hpp. "-" writes
// standard output; a target that exists and is not a regular file (a device, a pipe) is
// written directly.
//
// Links: an output inside an output folder (`within`, the --outdir folder) follows no link
// below that folder, neither a folder on the way nor the output's own name: a link there
// is refused (CannotWrite, naming the link) and nothing is written. The output folder
// itself may be a link. An output given by its own path (`within` empty, -o PATH) may
// follow links as the shell's `>` does: a link to a file replaces the file it names.

#include "qrbconv/error.hpp"
#include "qrbconv/output_sink.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qrbconv {

// How standard output or a device gets what a writer writes.
enum class Delivery {
    // Directly, as it is written: for bytes that are complete before the first write.
    AsWritten,
    // Once the writer has succeeded, copied from an unnamed scratch file in $TMPDIR (else
    // /tmp): for a writer that seeks and reads back, or may fail half-way, so that a
    // failure writes nothing there either.
    WhenComplete,
};

// The writer writes the whole output into the sink, page by page if it likes; its failure
// (or a failed write of the sink) means no output. A CannotWrite failure names the output
// and the reason ("disk full", "permission denied", "no such folder: out").
using OutputWriter = std::function<Outcome(OutputSink&)>;
Outcome writeOutputWith(const std::string& path, Delivery delivery, const OutputWriter& write,
                        const std::string& within = {});

Outcome writeOutput(const std::string& path, std::span<const std::uint8_t> bytes, const std::string& within = {});

} // namespace qrbconv
