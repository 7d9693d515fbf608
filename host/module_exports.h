// The bodies of the two exports every module has: mcn_main keeps what the
// host hands over, qxstamp1 copies the build-stamp block.
#pragma once
#include <cstring>

#include "host/module_form.h"
#include "host/module_globals.h"

#define MODULE_EXPORT __attribute__((visibility("default")))

inline const image_info* module_enter(module_globals& globals, const host_vector* hv, void* cookie,
                                      const image_info& image) {
    globals.host = hv;
    globals.cookie = cookie;
    globals.toolkit = hv ? hv->toolkit : nullptr;
    return &image;
}

// Copies the 208-byte block in 16-byte pieces; the buffer must hold 208 bytes.
inline int32_t module_copy_stamp(const image_info& image, void* buffer) {
    auto* out = static_cast<unsigned char*>(buffer);
    const auto* in = reinterpret_cast<const unsigned char*>(image.stamp);
    for (int i = 0; i < STAMP_BYTES; i += 16) std::memcpy(out + i, in + i, 16);
    return 0;
}
