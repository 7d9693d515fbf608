/*
 * Makes and releases per-process work folders under the temporary root, and removes folders left
 * by processes that no longer run. make_owned_folder first sweeps the root through
 * remove_gone_owners, which reads each entry's owner pid from its name via owned_folder_owner,
 * then creates a fresh folder with mkdtemp. release_owned_folder removes an empty folder or drops
 * a KEPT_MARK file so the sweep skips it later. The two services registered by owned_folders_start
 * wrap making and releasing for callers that pass C buffers.
 */
#include "platform/host/owned_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/host_internal.h"
#include "platform/host/standin_services.h"

namespace standin::detail {
namespace {

constexpr const char* k_prefixes[] = {PIPE_FOLDER_PREFIX, WORK_FOLDER_PREFIX};
constexpr size_t k_unique_chars = 6;  // mkdtemp's XXXXXX

std::string temp_root() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? std::string(t) : std::string("/tmp");
}

// Gone is only what the system says is gone: a process of another user
// answers EPERM, and a number taken again by a new process is left alone.
bool owner_gone(pid_t pid) { return pid != getpid() && kill(pid, 0) == -1 && errno == ESRCH; }

// The user's own folder (not a link to one), not left on purpose.
bool removable(const std::string& path) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return lstat((path + "/" + KEPT_MARK).c_str(), &st) != 0 && errno == ENOENT;
}

void remove_gone_owners(const std::string& root) {
    DIR* dir = opendir(root.c_str());
    if (!dir) return;
    // Paths are collected first and removed only after closedir, so the directory is not changed
    // while it is being read.
    std::vector<std::pair<std::string, pid_t>> gone;
    while (const dirent* e = readdir(dir)) {
        const pid_t owner = owned_folder_owner(e->d_name);
        if (owner > 0 && owner_gone(owner)) gone.emplace_back(root + "/" + e->d_name, owner);
    }
    closedir(dir);
    for (const auto& [path, owner] : gone) {
        // Checked right before removal: lstat rejects links and folders owned by other users, and
        // a KEPT_MARK file keeps the folder.
        if (!removable(path)) continue;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);  // removes links, never follows them
        if (!ec)
            log_line("NOTE: The work folder " + path + " of process " + std::to_string(owner) +
                     ", which no longer runs, was removed.");
    }
}

int32_t work_folder_make_service(char* buffer, int32_t size, int32_t* length) {
    if (!buffer || size <= 0 || !length) return HOST_EBADARG;
    std::string path;
    if (make_owned_folder(WORK_FOLDER_PREFIX, &path) != 0) return HOST_EREFUSED;
    // The path needs room for its terminator too: a 20-character path needs size 21. Otherwise the
    // new, still empty folder is removed and the call refused.
    if (path.size() >= static_cast<size_t>(size)) {
        rmdir(path.c_str());
        return HOST_EBADARG;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = '\0';
    *length = static_cast<int32_t>(path.size());
    return 0;
}

int32_t work_folder_release_service(const char* folder) {
    return folder && *folder ? release_owned_folder(folder) : HOST_EBADARG;
}

}  // namespace

void owned_folders_start() {
    serve<svc::standin_work_folder_make>(&work_folder_make_service);
    serve<svc::standin_work_folder_release>(&work_folder_release_service);
}

pid_t owned_folder_owner(const std::string& name) {
    for (const char* prefix : k_prefixes) {
        const std::string p(prefix);
        if (name.compare(0, p.size(), p) != 0) continue;
        const size_t dash = name.find('-', p.size());
        // One to nine characters must sit between the prefix and the dash, and exactly six after
        // the dash. Example: "dravello-work-4711-Ab3xYz" gives 4711, while
        // "dravello-work--Ab3xYz", or a non-digit before the dash, gives 0.
        if (dash == std::string::npos || dash == p.size() || dash > p.size() + 9 ||
            name.size() != dash + 1 + k_unique_chars)
            return 0;
        pid_t pid = 0;
        for (size_t i = p.size(); i < dash; ++i) {
            if (name[i] < '0' || name[i] > '9') return 0;
            pid = pid * 10 + (name[i] - '0');
        }
        return pid;
    }
    return 0;
}

int32_t make_owned_folder(const char* prefix, std::string* path) {
    const std::string root = temp_root();
    remove_gone_owners(root);
    std::string pattern = root + "/" + prefix + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return errno;  // mkdtemp makes it 0700
    *path = pattern;
    return 0;
}

int32_t release_owned_folder(const std::string& folder) {
    if (rmdir(folder.c_str()) == 0) return 0;
    // A folder that still holds files fails rmdir with ENOTEMPTY or EEXIST; any other errno is
    // returned as it is.
    if (errno != ENOTEMPTY && errno != EEXIST) return errno;
    // The mark tells remove_gone_owners to leave the folder. Failing to make it still answers
    // ENOTEMPTY.
    const int fd = open((folder + "/" + KEPT_MARK).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) close(fd);
    return ENOTEMPTY;
}

}  // namespace standin::detail
