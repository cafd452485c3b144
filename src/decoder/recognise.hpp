#pragma once
// Recognition: is an open file a QRB image, and what does its header say?

#include "format/header.hpp"
#include "host/host.hpp"

namespace qrb {

// Rewinds `file`, reads its 24 header bytes and applies the checks. Allocates nothing.
bool recogniseFile(ByteSource& source, HostHandle file, FileHeader& header);

} // namespace qrb
