// DRAVELLO's growable SQL text buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/status_codes.h"
#include "platform/dravello/dravello_services.h"

int32_t eng_sqlbuf_init(host_pool* pool, sql_buffer* buf, int32_t capacity) {
    if (!pool || !buf) return HOST_EBADARG;
    if (capacity <= 0) capacity = SQLBUF_DEFAULT_SIZE;
    auto* text = static_cast<char*>(pool_alloc(pool, capacity, POOL_ZERO));
    if (!text) return X_ENOMEM;
    text[0] = 0;
    *buf = sql_buffer{text, 0, capacity, pool};
    return 0;
}

int32_t eng_sqlbuf_append(const char* text, int32_t length, sql_buffer* buf) {
    if (!buf || length < 0 || (length > 0 && !text) || buf->length < 0) return HOST_EBADARG;
    const int64_t needed = int64_t{buf->length} + length + 1;
    if (needed > buf->capacity || !buf->text) {
        if (!buf->owner) return X_ENOMEM;  // a fixed area never grows
        int64_t capacity = std::max<int64_t>(int64_t{buf->capacity} * 2, needed);
        if (capacity > INT32_MAX) capacity = needed;
        if (capacity > INT32_MAX) return X_ENOMEM;
        auto* grown = static_cast<char*>(pool_alloc(buf->owner, capacity, POOL_ZERO));
        if (!grown) return X_ENOMEM;
        if (buf->text) {
            std::memcpy(grown, buf->text, static_cast<size_t>(buf->length));
            pool_free(buf->owner, buf->text, buf->capacity);
        }
        buf->text = grown;
        buf->capacity = static_cast<int32_t>(capacity);
    }
    if (length > 0) std::memcpy(buf->text + buf->length, text, static_cast<size_t>(length));
    buf->length += length;
    buf->text[buf->length] = 0;
    return 0;
}

int32_t eng_sqlbuf_reset(sql_buffer* buf) {
    if (!buf) return HOST_EBADARG;
    buf->length = 0;
    if (buf->text && buf->capacity > 0) buf->text[0] = 0;
    return 0;
}

void eng_sqlbuf_free(sql_buffer* buf) {
    if (!buf) return;
    // The storage of a buffer without owner is the caller's.
    if (buf->owner && buf->text) pool_free(buf->owner, buf->text, buf->capacity);
    *buf = sql_buffer{};
}
