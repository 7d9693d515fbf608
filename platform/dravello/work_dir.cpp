#include "platform/dravello/work_dir.h"

#include <cstring>
#include <mutex>

#include "host/module_globals.h"
#include "host/status_codes.h"
#include "platform/host/standin_services.h"

namespace {

// Plain storage: a module carries no static initialiser of its own.
std::mutex g_mutex;
char g_folder[4096];

}  // namespace

int32_t eng_work_dir(dbms_vector* /*vector*/, char* buffer, int32_t size, int32_t* length) {
    if (!buffer || size <= 0 || !length) return HOST_EBADARG;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_folder[0] == '\0') {
        const host_vector* hv = module_host();
        if (!hv) return HOST_EREFUSED;
        int32_t made = 0;
        if (const int32_t rc = host_call<svc::standin_work_folder_make>(hv, g_folder, int32_t{sizeof g_folder}, &made)) {
            g_folder[0] = '\0';
            return rc;
        }
    }
    const size_t n = std::strlen(g_folder);
    if (n >= static_cast<size_t>(size)) return HOST_EBADARG;
    std::memcpy(buffer, g_folder, n + 1);
    *length = static_cast<int32_t>(n);
    return 0;
}

void work_dir_release() {
    std::lock_guard<std::mutex> lock(g_mutex);
    const host_vector* hv = module_host();
    // A folder that holds files kept on request stays, marked so that no
    // later process takes it for a killed one's; the next use makes a new one.
    if (g_folder[0] != '\0' && hv) {
        (void)host_call<svc::standin_work_folder_release>(hv, g_folder);
        g_folder[0] = '\0';
    }
}
