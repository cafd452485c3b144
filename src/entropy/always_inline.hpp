#pragma once
// For the few small functions of the per-bit path that must melt into their callers, so
// that the bit reader's place stays in registers across a whole symbol.

#if defined(__GNUC__) || defined(__clang__)
#define QRB_ALWAYS_INLINE inline __attribute__((always_inline))
// For a loop that runs the whole per-step path (a row's rebuild): every call in it whose
// body the compiler sees is inlined.
#define QRB_FLATTEN __attribute__((flatten))
#else
#define QRB_ALWAYS_INLINE inline
#define QRB_FLATTEN
#endif
