#pragma once
// Turning the encoder's outcomes into the C API's status codes, and keeping exceptions
// from crossing into C.

#include "qrb/encode.hpp"
#include "qrb/qrb.h"

#include <new>

namespace qrb::capi {

qrb_status statusOf(EncodeStatus status);

// Runs `body`, which returns a qrb_status; an exception becomes QRB_NO_MEMORY or
// QRB_INTERNAL_ERROR.
template <typename Body>
qrb_status guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return QRB_NO_MEMORY;
    } catch (...) {
        return QRB_INTERNAL_ERROR;
    }
}

} // namespace qrb::capi
