// qxezip: gzip output files through zlib.
#include <zlib.h>

#include <memory>
#include <string>

#include <unistd.h>

#include "platform/host/extensions.h"
#include "platform/host/private_files.h"
#include "platform/host/utf16_text.h"

namespace standin::ext {
namespace {

struct gz_record {
    gzFile f;
};

ezip_writer* z_open(host_extension*, const uint16_t* path, int32_t units, const uint16_t*, int32_t,
                    const ezip_params* params, int32_t* status, host_status_service*) {
    if (!path || units <= 0 || !params) {
        *status = QX_BAD_ARGUMENT;
        return nullptr;
    }
    const std::string p = detail::utf8_of(path, static_cast<size_t>(units));
    // A load's data: the user's alone.
    const int fd = detail::open_private_fd(p);
    gzFile f = fd >= 0 ? gzdopen(fd, "wb") : nullptr;
    if (!f && fd >= 0) ::close(fd);
    if (!f) {
        *status = QX_IO_FAILED;
        return nullptr;
    }
    if (params->buffer_size >= 8192) gzbuffer(f, params->buffer_size);
    *status = 0;
    return reinterpret_cast<ezip_writer*>(new gz_record{f});
}

int32_t z_write(ezip_writer* w, const void* data, int64_t length, host_status_service*) {
    auto* r = reinterpret_cast<gz_record*>(w);
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const unsigned step = length > (1 << 30) ? (1u << 30) : static_cast<unsigned>(length);
        if (gzwrite(r->f, p, step) != static_cast<int>(step)) return QX_IO_FAILED;
        p += step;
        length -= step;
    }
    return 0;
}

int32_t z_close(ezip_writer* w, host_status_service*) {
    std::unique_ptr<gz_record> r(reinterpret_cast<gz_record*>(w));
    return gzclose(r->f) == Z_OK ? 0 : QX_IO_FAILED;
}

struct zip_ext {
    qxezip head;
};
void release(host_extension* e) { delete reinterpret_cast<zip_ext*>(e); }
constexpr host_extension_ops k_ext = {&release};
constexpr qxezip_ops k_ops = {&z_open, &z_write, &z_close};

}  // namespace

host_extension* new_qxezip() { return &(new zip_ext{{{&k_ext}, &k_ops}})->head.base; }

}  // namespace standin::ext
