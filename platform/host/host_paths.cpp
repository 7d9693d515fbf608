// Paths of the loaders' data objects on this system: a pipe name
// (\\.\pipe\NAME) lives in a folder of this process that only its user can
// enter, made at first use and named by its owner (owned_folders.h); any
// other path has its backslashes turned into slashes and a relative one is
// taken from the current directory.
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/host/host_internal.h"
#include "platform/host/owned_folders.h"

namespace standin::detail {
namespace {

constexpr char PIPE_PREFIX[] = "\\\\.\\pipe\\";
constexpr size_t PIPE_PREFIX_LENGTH = sizeof PIPE_PREFIX - 1;

std::mutex g_mutex;
std::string g_folder;

}  // namespace

bool is_pipe_path(const std::string& path) { return path.compare(0, PIPE_PREFIX_LENGTH, PIPE_PREFIX) == 0; }

int32_t pipe_folder(std::string* folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_folder.empty()) {
        if (const int32_t err = make_owned_folder(PIPE_FOLDER_PREFIX, &g_folder)) return err;
    }
    *folder = g_folder;
    return 0;
}

void pipe_folder_remove() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_folder.empty() && rmdir(g_folder.c_str()) == 0) g_folder.clear();
}

bool pipe_name_of(const std::string& path, std::string* name) {
    if (!is_pipe_path(path)) return false;
    *name = path.substr(PIPE_PREFIX_LENGTH);
    if (name->empty() || name->size() > 200 || *name == "." || *name == "..") return false;
    for (char c : *name)
        if (c == '/' || c == '\\' || c == 0) return false;
    return true;
}

std::string file_path_of(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    if (!p.empty() && p[0] == '/') return p;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return p;
    std::string base(cwd);
    if (p.rfind("./", 0) == 0) p.erase(0, 2);
    return base + "/" + p;
}

}  // namespace standin::detail
