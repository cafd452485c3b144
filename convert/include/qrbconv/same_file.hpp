#pragma once
// Telling whether an output would be written over one of the inputs: the same file by
// device and inode, whatever names, links or relative paths lead to it.

#include "qrbconv/error.hpp"

#include <span>
#include <string>

namespace qrbconv {

// An Invalid failure when an output that exists is the same file as an input; "-" on either
// side is never a file to compare. Checked before anything is written.
Outcome refuseOutputsOverInputs(std::span<const std::string> inputs, std::span<const std::string> outputs);

} // namespace qrbconv
