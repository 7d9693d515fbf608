// kestrion's module entry: the image information the host reads, the module
// descriptor that names the registration entry, and the two exports.
#include "engine/core/register_engine.h"
#include "host/module_exports.h"
#include "host/module_image.h"

namespace {

module_globals g_module{};

constinit const module_descriptor k_descriptor = {
    0xFFFF0000u, 1024, 1024, {'k', 'e', 's', 't', 'r', 'i', 'o', 'n'}, 0,
    reinterpret_cast<const void*>(&register_engine), MODULE_KIND_ENGINE, 9683, 0x4B535452u, 15,
};

constinit const image_info k_image = make_image_info(&k_image, &k_descriptor, "kestrioneng");

}  // namespace

const module_globals& module_state() { return g_module; }

extern "C" MODULE_EXPORT const image_info* mcn_main(const host_vector* hv, void* cookie) {
    return module_enter(g_module, hv, cookie, k_image);
}

extern "C" MODULE_EXPORT int32_t qxstamp1(void* buffer) { return module_copy_stamp(k_image, buffer); }
