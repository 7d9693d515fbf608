// Named pipes as FIFOs: the creator writes, one reader of the same process
// reads. Created with mode 0600 in the private pipe folder. The writer's
// connect does not block: it answers "listening" until a reader has the
// FIFO open. Once connected, writes wait while the FIFO is full and fail
// only when the reader has gone.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/host_internal.h"

namespace standin::detail {

bool is_pipe_path(const std::string& path);
bool pipe_name_of(const std::string& path, std::string* name);
int32_t pipe_folder(std::string* folder);
void pipe_folder_remove();

namespace {

struct named_pipe {
    std::string name;       // as the creator gave it
    std::string fifo_path;  // where it lives here
    std::thread::id creator;
    int fd = -1;
};

std::mutex g_mutex;
std::map<named_pipe*, std::unique_ptr<named_pipe>> g_pipes;

named_pipe* find(host_pipe handle) {
    auto it = g_pipes.find(reinterpret_cast<named_pipe*>(handle));
    return it == g_pipes.end() ? nullptr : it->second.get();
}

int32_t error_of(int err) {
    switch (err) {
    case EACCES:
    case EPERM: return PIPE_ERR_ACCESS_DENIED;
    case EEXIST: return PIPE_ERR_ALREADY_EXISTS;
    case ENOMEM: return PIPE_ERR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return PIPE_ERR_INVALID_NAME;
    case EPIPE: return PIPE_ERR_NO_DATA;
    default: return PIPE_ERR_GEN_FAILURE;
    }
}

int32_t create_service(const char* path, int32_t open_mode, int32_t pipe_mode, int32_t instances,
                       int32_t out_buffer, int32_t /*in_buffer*/, int32_t /*timeout_ms*/, host_pipe* pipe) {
    if (!pipe) return PIPE_ERR_INVALID_HANDLE;
    *pipe = HOST_PIPE_NONE;
    if (int32_t rc = fault_status("pipe_create"); rc != 0) return rc;
    std::string name;
    if (!path || !pipe_name_of(path, &name)) return PIPE_ERR_INVALID_NAME;
    // Only what the loaders ask for: one outbound byte-stream instance.
    if (open_mode != PIPE_OPEN_OUTBOUND || pipe_mode != PIPE_MODE_BYTE_NOWAIT || instances != 1 || out_buffer < 0)
        return PIPE_ERR_GEN_FAILURE;
    std::string folder;
    if (int err = pipe_folder(&folder); err != 0) return error_of(err);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& [key, p] : g_pipes)
        if (p->name == path) return PIPE_ERR_ALREADY_EXISTS;
    auto p = std::make_unique<named_pipe>();
    p->name = path;
    p->fifo_path = folder + "/" + name;
    p->creator = std::this_thread::get_id();
    if (mkfifo(p->fifo_path.c_str(), 0600) != 0) return error_of(errno);
    chmod(p->fifo_path.c_str(), 0600);  // whatever the umask left
    named_pipe* key = p.get();
    g_pipes.emplace(key, std::move(p));
    *pipe = reinterpret_cast<host_pipe>(key);
    return 0;
}

// Opens the writing end if a reader has the FIFO open (the caller holds g_mutex).
int32_t open_writer(named_pipe* p) {
    const int fd = open(p->fifo_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENXIO ? PIPE_ERR_LISTENING : error_of(errno);
    // From here on a full pipe makes the writer wait, not spin.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        close(fd);
        return error_of(err);
    }
    p->fd = fd;
    return 0;
}

int32_t connect_service(host_pipe handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    named_pipe* p = find(handle);
    if (!p) return PIPE_ERR_INVALID_HANDLE;
    if (p->fd >= 0) return PIPE_ERR_CONNECTED;
    if (int32_t rc = fault_status("pipe_connect"); rc != 0) return rc;
    return open_writer(p);
}

// A write to a FIFO whose reader has gone raises SIGPIPE: it is held for
// this thread around the write and taken back, so it never ends the process.
int32_t write_all(int fd, const char* bytes, int32_t count, int32_t* written) {
    sigset_t pipe_only, saved;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &saved);
    int32_t rc = 0;
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd, bytes + done, static_cast<size_t>(count - done));
        if (n > 0) {
            done += static_cast<int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int err = n < 0 ? errno : EIO;
        if (err == EPIPE) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&saved, SIGPIPE) != 1) {
                const timespec none{0, 0};
                sigtimedwait(&pipe_only, nullptr, &none);
            }
        }
        rc = error_of(err);
        break;
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (written) *written = done;
    return rc;
}

int32_t write_service(host_pipe handle, const void* bytes, int32_t count, int32_t* written) {
    if (written) *written = 0;
    int fd;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        named_pipe* p = find(handle);
        if (!p) return PIPE_ERR_INVALID_HANDLE;
        if (p->fd < 0) return PIPE_ERR_LISTENING;
        fd = p->fd;
    }
    if (int32_t rc = fault_status("pipe_write"); rc != 0) return rc;
    if (count <= 0) return 0;
    if (!bytes) return PIPE_ERR_GEN_FAILURE;
    // The pipe's owner writes and closes on one thread: the descriptor stays
    // valid while the lock is let go for a write that may wait.
    return write_all(fd, static_cast<const char*>(bytes), count, written);
}

int32_t flush_service(host_pipe handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return find(handle) ? 0 : PIPE_ERR_INVALID_HANDLE;
}

int32_t close_service(host_pipe handle) {
    std::unique_ptr<named_pipe> p;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_pipes.find(reinterpret_cast<named_pipe*>(handle));
        if (it == g_pipes.end()) return PIPE_ERR_INVALID_HANDLE;
        p = std::move(it->second);
        g_pipes.erase(it);
    }
    // Gone from the folder first, so no reader can open it any more.
    unlink(p->fifo_path.c_str());
    int32_t rc = 0;
    if (p->fd >= 0 && close(p->fd) != 0) rc = error_of(errno);
    if (int32_t f = fault_status("pipe_close"); f != 0) rc = f;
    return rc;
}

}  // namespace

bool pipe_reader_arrived() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(g_mutex);
    bool arrived = false;
    for (auto& [key, p] : g_pipes)
        if (p->creator == self && p->fd < 0 && open_writer(p.get()) == 0) arrived = true;
    return arrived;
}

void named_pipes_start() {
    serve<svc::pipe_create>(&create_service);
    serve<svc::pipe_connect>(&connect_service);
    serve<svc::pipe_write>(&write_service);
    serve<svc::pipe_flush>(&flush_service);
    serve<svc::pipe_close>(&close_service);
}

void named_pipes_stop() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [key, p] : g_pipes) {
        unlink(p->fifo_path.c_str());
        if (p->fd >= 0) close(p->fd);
    }
    g_pipes.clear();
    pipe_folder_remove();
}

}  // namespace standin::detail

namespace standin {

std::string pipe_fifo_path(const std::string& pipe_name) {
    std::lock_guard<std::mutex> lock(detail::g_mutex);
    for (const auto& [key, p] : detail::g_pipes)
        if (p->name == pipe_name) return p->fifo_path;
    return {};
}

int64_t pipes_open() {
    std::lock_guard<std::mutex> lock(detail::g_mutex);
    return static_cast<int64_t>(detail::g_pipes.size());
}

std::string pipe_folder_path() {
    std::string folder;
    return detail::pipe_folder(&folder) == 0 ? folder : std::string();
}

}  // namespace standin
