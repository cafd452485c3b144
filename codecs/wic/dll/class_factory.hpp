#pragma once
// The class factory of the decoder's COM class.

#include <unknwn.h>

namespace qrbwic {

// A new factory with one reference, or null when memory is short.
IClassFactory* newDecoderFactory();

} // namespace qrbwic
