// qxioe: host files by UTF-16 path. Every file it writes is created with
// mode 0600 before anything is written, an existing one narrowed: what it
// writes is a load's data, rejected rows or a token cache, the user's alone.
// A write takes at most one buffer of the open record's size: a longer one
// writes that much and answers FILE_PARTIAL_WRITE, as host files do.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "host/host_files.h"
#include "platform/host/extensions.h"
#include "platform/host/private_files.h"
#include "platform/host/utf16_text.h"

namespace standin::ext {
namespace {

struct file_record {
    int fd;
    int64_t unit;  // bytes one write takes at most; 0: no limit
};

std::string path_of(const uint16_t* p) {
    size_t n = 0;
    while (p && p[n]) ++n;
    return detail::utf8_of(p, n);
}

int64_t e_file_size(host_extension*, const uint16_t* path, int32_t* status) {
    struct stat st{};
    if (!path || ::stat(path_of(path).c_str(), &st) != 0) {
        *status = QX_NOT_FOUND;
        return -1;
    }
    *status = 0;
    return st.st_size;
}

ioe_file* e_open(host_extension*, const uint16_t* path, const ioe_open_record* record, const char*, int32_t* status) {
    if (!path || !record) {
        *status = QX_BAD_ARGUMENT;
        return nullptr;
    }
    const std::string p = path_of(path);
    int fd = -1;
    switch (record->mode) {
        case IOE_READ: fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC); break;
        // The files written here are a load's data and rejected rows: the user's alone.
        case IOE_WRITE: fd = detail::open_private_fd(p, true); break;
        case IOE_WRITE_REPLACE: fd = detail::open_private_fd(p); break;
        case IOE_WRITE_OWNER_ONLY:
            fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            // An existing file keeps its inode: narrow it before it is emptied.
            if (fd >= 0 && (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0)) {
                ::close(fd);
                fd = -1;
            }
            break;
        default: *status = QX_BAD_ARGUMENT; return nullptr;
    }
    if (fd < 0) {
        *status = errno == ENOENT ? QX_NOT_FOUND : QX_IO_FAILED;
        return nullptr;
    }
    *status = 0;
    return reinterpret_cast<ioe_file*>(new file_record{fd, record->buffer_size > 0 ? record->buffer_size : 0});
}

int32_t e_read(ioe_file* f, void* buffer, int64_t* count) {
    auto* r = reinterpret_cast<file_record*>(f);
    const ssize_t n = ::read(r->fd, buffer, static_cast<size_t>(*count > 0 ? *count : 0));
    if (n < 0) {
        *count = 0;
        return QX_IO_FAILED;
    }
    *count = n;
    return n == 0 ? QX_END_OF_DATA : 0;
}

int32_t e_write(ioe_file* f, const void* bytes, int64_t count) {
    auto* r = reinterpret_cast<file_record*>(f);
    const char* p = static_cast<const char*>(bytes);
    const bool partial = r->unit > 0 && count > r->unit;
    if (partial) count = r->unit;
    while (count > 0) {
        const ssize_t n = ::write(r->fd, p, static_cast<size_t>(count));
        if (n <= 0) return QX_IO_FAILED;
        p += n;
        count -= n;
    }
    return partial ? FILE_PARTIAL_WRITE : 0;
}

int32_t e_close(ioe_file* f) {
    std::unique_ptr<file_record> r(reinterpret_cast<file_record*>(f));
    return ::close(r->fd) == 0 ? 0 : QX_IO_FAILED;
}

int32_t e_remove(host_extension*, const uint16_t* path) {
    if (!path) return QX_BAD_ARGUMENT;
    if (::unlink(path_of(path).c_str()) == 0) return 0;
    return errno == ENOENT ? QX_NOT_FOUND : QX_IO_FAILED;
}

struct ioe_ext {
    qxioe head;
};
void release(host_extension* e) { delete reinterpret_cast<ioe_ext*>(e); }
constexpr host_extension_ops k_ext = {&release};
constexpr qxioe_ops k_ops = {&e_file_size, &e_open, &e_read, &e_write, &e_close, &e_remove};

}  // namespace

host_extension* new_qxioe() { return &(new ioe_ext{{{&k_ext}, &k_ops}})->head.base; }

}  // namespace standin::ext
