#include "platform/dravello/work_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "host/status_codes.h"

namespace {

std::mutex g_mutex;
std::string g_folder;

std::string temp_root() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? std::string(t) : std::string("/tmp");
}

}  // namespace

int32_t eng_work_dir(dbms_vector* /*vector*/, char* buffer, int32_t size, int32_t* length) {
    if (!buffer || size <= 0 || !length) return HOST_EBADARG;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_folder.empty()) {
        std::string pattern = temp_root() + "/dravello-work-XXXXXX";
        if (!mkdtemp(pattern.data())) return errno != 0 ? errno : HOST_EBADARG;  // made 0700
        g_folder = pattern;
    }
    if (g_folder.size() >= static_cast<size_t>(size)) return HOST_EBADARG;
    std::memcpy(buffer, g_folder.data(), g_folder.size());
    buffer[g_folder.size()] = '\0';
    *length = static_cast<int32_t>(g_folder.size());
    return 0;
}

void work_dir_release() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_folder.empty() && rmdir(g_folder.c_str()) == 0) g_folder.clear();
}
