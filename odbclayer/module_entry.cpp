// vallomir's module entry: the image information the host reads, the module
// descriptor that names the registration entry, the two exports, and the
// registration of the odbc_vector with the host.
#include "host/module_exports.h"
#include "host/module_image.h"
#include "odbclayer/odbc_vector_table.h"

namespace {

module_globals g_module{};

int32_t register_odbc_vector(void* /*a*/, void* /*b*/, void* /*c*/, void* d) {
    return host_call<svc::register_vector>(g_module.host, ODBC_INTERFACE_NUMBER,
                                           static_cast<const void*>(&k_odbc_vector), g_module.cookie, d);
}

constinit const module_descriptor k_descriptor = {
    0xFFFF0000u, 1024, 1024, {'v', 'a', 'l', 'l', 'o', 'm', 'i', 'r'}, 0,
    reinterpret_cast<const void*>(&register_odbc_vector), MODULE_KIND_VECTOR, 9683, 0x564C4D52u, 15,
};

constinit const image_info k_image = make_image_info(&k_image, &k_descriptor, "vallomirodb");

}  // namespace

const module_globals& module_state() { return g_module; }

int64_t forward_interface_call(int64_t /*a*/, int64_t b, int64_t c, int64_t d) {
    return host_call<svc::interface_call>(g_module.host, ODBC_INTERFACE_NUMBER, b, c, d);
}

extern "C" MODULE_EXPORT const image_info* mcn_main(const host_vector* hv, void* cookie) {
    return module_enter(g_module, hv, cookie, k_image);
}

extern "C" MODULE_EXPORT int32_t qxstamp1(void* buffer) { return module_copy_stamp(k_image, buffer); }
