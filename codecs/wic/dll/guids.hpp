#pragma once
// The codec's own identities. They are part of every registration and of every program
// that asks WIC for QRB by container format: never change them.

#include <windows.h>

namespace qrbwic {

// The decoder's COM class.
inline constexpr CLSID kDecoderClsid{0xdf40dff3, 0xb28e, 0x43d3, {0x85, 0x4b, 0xab, 0x8d, 0x6c, 0xe1, 0xd0, 0x18}};
// GUID_ContainerFormatQrb: what GetContainerFormat answers.
inline constexpr GUID kContainerFormat{0x5ad78608, 0x6328, 0x4880, {0x95, 0x43, 0x08, 0x5b, 0x8c, 0x74, 0xc5, 0x7c}};
// The vendor of the codec.
inline constexpr GUID kVendor{0x4fe160de, 0xaef2, 0x4a6b, {0xbc, 0x85, 0x6e, 0xe0, 0xb0, 0xed, 0x8b, 0x4d}};

} // namespace qrbwic
