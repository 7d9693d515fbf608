// Sequential host files through file references. A reference names a path
// until it is cleared or its file deleted; a file is written in pieces of
// at most its write unit (the open's buffer size), so a caller sees the
// partial-write answer for anything longer and writes the rest again. A
// file is made (or narrowed to) mode 0600.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host/host_internal.h"

struct host_file {
    std::FILE* stream = nullptr;
    int32_t write_unit = 0;
};

namespace standin::detail {

std::string file_path_of(const std::string& path);

namespace {

constexpr char DISK_ENGINE[] = "DISK    ";

std::mutex g_mutex;
std::map<std::string, std::string> g_refs;  // reference (8 bytes) → path
std::map<host_file*, std::unique_ptr<host_file>> g_files;
int64_t g_made_up = 0;

std::string ref_of(const char* ref8) { return std::string(ref8, FILEREF_LENGTH); }
bool all_blank(const char* ref8) {
    for (int i = 0; i < FILEREF_LENGTH; ++i)
        if (ref8[i] != ' ') return false;
    return true;
}

int32_t assign_service(char* ref8, void* /*task*/, const char* engine8, const char* path, int32_t length,
                       int32_t /*zero*/) {
    if (!ref8 || !engine8 || !path || length <= 0 || std::memcmp(engine8, DISK_ENGINE, 8) != 0) return FILE_EBADARG;
    if (int32_t rc = fault_status("fileref_assign"); rc != 0) return rc;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (all_blank(ref8)) {
        std::string made;
        do {
            char text[16];
            std::snprintf(text, sizeof text, "#LN%05lld", static_cast<long long>(++g_made_up % 100000));
            made = text;
            made.resize(FILEREF_LENGTH, ' ');
        } while (g_refs.count(made));
        std::memcpy(ref8, made.data(), FILEREF_LENGTH);
    }
    g_refs[ref_of(ref8)] = file_path_of(std::string(path, static_cast<size_t>(length)));
    return 0;
}

int32_t open_service(host_file** file, const char* ref8, void* /*task*/, const host_file_attrs* attrs) {
    if (!file || !ref8 || !attrs || attrs->kind != FILE_ATTR_KIND_SEQUENTIAL ||
        attrs->access != FILE_ATTR_ACCESS_OUTPUT || attrs->buffer_size <= 0)
        return FILE_EBADARG;
    *file = nullptr;
    if (int32_t rc = fault_status("file_open"); rc != 0) return rc;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_refs.find(ref_of(ref8));
    if (it == g_refs.end()) return FILE_ENOREF;
    auto f = std::make_unique<host_file>();
    // The loaders' data files hold table rows: only their owner may read
    // them. An existing file keeps its inode and is narrowed before it is
    // emptied.
    const bool new_only = (attrs->flags & FILE_ATTR_NEW_ONLY) != 0;
    const int fd = ::open(it->second.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (new_only ? O_EXCL : 0), 0600);
    if (fd < 0) return new_only && errno == EEXIST ? FILE_EEXISTS : FILE_EOPEN;
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0 || !(f->stream = ::fdopen(fd, "wb"))) {
        ::close(fd);
        return FILE_EOPEN;
    }
    f->write_unit = attrs->buffer_size;
    host_file* key = f.get();
    g_files.emplace(key, std::move(f));
    *file = key;
    return 0;
}

bool known(host_file* file) { return file && g_files.count(file); }

int32_t info_service(host_file* file, const char* /*ref8*/, void* /*task*/, int32_t item, int32_t /*zero*/,
                     void* area) {
    if (int32_t rc = fault_status("file_info"); rc != 0) return rc;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(file) || item != FILE_INFO_WRITE_UNIT || !area) return FILE_EBADARG;
    std::memcpy(area, &file->write_unit, sizeof file->write_unit);
    return 0;
}

int32_t write_service(host_file* file, const void* bytes, int32_t count) {
    if (int32_t rc = fault_status("file_write"); rc != 0) return rc;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(file) || count < 0 || (count > 0 && !bytes)) return FILE_EBADARG;
    const bool partial = count > file->write_unit;
    const size_t n = static_cast<size_t>(partial ? file->write_unit : count);
    if (n > 0 && std::fwrite(bytes, 1, n, file->stream) != n) return FILE_EWRITE;
    return partial ? FILE_PARTIAL_WRITE : 0;
}

int32_t close_service(host_file* file) {
    std::unique_ptr<host_file> f;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_files.find(file);
        if (it == g_files.end()) return FILE_EBADARG;
        f = std::move(it->second);
        g_files.erase(it);
    }
    const bool closed = std::fclose(f->stream) == 0;
    if (int32_t rc = fault_status("file_close"); rc != 0) return rc;
    return closed ? 0 : FILE_ECLOSE;
}

int32_t clear_service(const char* ref8, void* /*task*/, int32_t /*zero*/, int32_t /*limit*/) {
    if (!ref8) return FILE_EBADARG;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_refs.erase(ref_of(ref8)) ? 0 : FILE_ENOREF;
}

int32_t delete_service(const char* ref8, void* /*task*/, int32_t /*zero*/, int32_t /*limit*/) {
    if (!ref8) return FILE_EBADARG;
    if (int32_t rc = fault_status("fileref_delete"); rc != 0) return rc;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_refs.find(ref_of(ref8));
    if (it == g_refs.end()) return FILE_ENOREF;
    const int removed = unlink(it->second.c_str());
    g_refs.erase(it);
    return removed == 0 || errno == ENOENT ? 0 : FILE_EDELETE;
}

}  // namespace

void files_start() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_refs.clear();
    }
    serve<svc::fileref_assign>(&assign_service);
    serve<svc::file_open>(&open_service);
    serve<svc::file_info>(&info_service);
    serve<svc::file_write>(&write_service);
    serve<svc::file_close>(&close_service);
    serve<svc::fileref_clear>(&clear_service);
    serve<svc::fileref_delete>(&delete_service);
}

void files_stop() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [key, f] : g_files) std::fclose(f->stream);
    g_files.clear();
    g_refs.clear();
}

}  // namespace standin::detail

namespace standin {

int64_t files_open() {
    std::lock_guard<std::mutex> lock(detail::g_mutex);
    return static_cast<int64_t>(detail::g_files.size());
}
std::string host_file_path(const std::string& path) { return detail::file_path_of(path); }

int64_t filerefs_assigned() {
    std::lock_guard<std::mutex> lock(detail::g_mutex);
    return static_cast<int64_t>(detail::g_refs.size());
}

}  // namespace standin
