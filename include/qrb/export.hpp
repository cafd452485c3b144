#pragma once
// Marks the public API: the only symbols the shared library exports. Everything else is
// built with hidden visibility.

#if defined(_WIN32)
#define QRB_API
#else
#define QRB_API __attribute__((visibility("default")))
#endif
