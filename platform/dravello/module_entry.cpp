// The stand-in DRAVELLO's module entry: image information, descriptor and
// the two exports. The descriptor's entry fills DRAVELLO's services into
// an engine's dbms_vector.
#include "host/module_exports.h"
#include "host/module_image.h"
#include "platform/dravello/dravello_entry.h"

namespace {

module_globals g_module{};

constinit const module_descriptor k_descriptor = {
    0xFFFF0000u, 1024, 1024, {'d', 'r', 'a', 'v', 'e', 'l', 'l', 'o'}, 0,
    reinterpret_cast<const void*>(&dravello_entry), MODULE_KIND_ENGINE_SERVICES, 9683, 0x4452564Cu, 15,
};

constinit const image_info k_image = make_image_info(&k_image, &k_descriptor, "dravellogen");

}  // namespace

const module_globals& module_state() { return g_module; }

extern "C" MODULE_EXPORT const image_info* mcn_main(const host_vector* hv, void* cookie) {
    return module_enter(g_module, hv, cookie, k_image);
}

extern "C" MODULE_EXPORT int32_t qxstamp1(void* buffer) { return module_copy_stamp(k_image, buffer); }
