#include "platform/dravello/work_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "host/status_codes.h"

namespace {

// Plain storage: a module carries no static initialiser of its own.
std::mutex g_mutex;
char g_folder[4096];

std::string temp_root() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? std::string(t) : std::string("/tmp");
}

}  // namespace

int32_t eng_work_dir(dbms_vector* /*vector*/, char* buffer, int32_t size, int32_t* length) {
    if (!buffer || size <= 0 || !length) return HOST_EBADARG;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_folder[0] == '\0') {
        std::string pattern = temp_root() + "/dravello-work-XXXXXX";
        if (pattern.size() >= sizeof g_folder) return HOST_EBADARG;
        if (!mkdtemp(pattern.data())) return HOST_EREFUSED;  // made 0700
        std::memcpy(g_folder, pattern.c_str(), pattern.size() + 1);
    }
    const size_t n = std::strlen(g_folder);
    if (n >= static_cast<size_t>(size)) return HOST_EBADARG;
    std::memcpy(buffer, g_folder, n + 1);
    *length = static_cast<int32_t>(n);
    return 0;
}

void work_dir_release() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_folder[0] != '\0' && rmdir(g_folder) == 0) g_folder[0] = '\0';
}
