#pragma once
// Reading a QRB file from the IStream WIC hands the decoder, in bounded memory.

#include <objidl.h>
#include <windows.h>

#include <cstdint>
#include <vector>

namespace qrbwic {

// Up to `count` bytes from the start of `stream`, fewer where it ends; the stream's
// position is left where `restore` says: as it was, or after the bytes read.
enum class Position { Restore, Leave };
HRESULT readFromStart(IStream* stream, std::uint64_t count, Position restore, std::vector<std::uint8_t>& bytes);

} // namespace qrbwic
