// qxstring: growable UTF-16 strings. Texts in another encoding go through
// the stand-in's transcoders; every buffer a string gives up is wiped first,
// since the loader builds texts holding a secret with these strings.
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "host/encodings.h"
#include "platform/host/extensions.h"
#include "platform/host/transcode.h"

namespace standin::ext {
namespace {

std::atomic<int64_t> g_live{0};

struct string_record {
    qx_string head;  // first: the object handed out
    uint16_t* buf = nullptr;
    int32_t capacity = 0;  // units, without the NUL
};

string_record* rec(const qx_string* s) { return reinterpret_cast<string_record*>(const_cast<qx_string*>(s)); }

void wipe_free(uint16_t* p, int32_t capacity) {
    if (!p) return;
    OPENSSL_cleanse(p, static_cast<size_t>(capacity + 1) * 2);
    delete[] p;
}

// Room for units; the text so far is kept.
bool reserve(string_record* r, int64_t units) {
    if (units > INT32_MAX - 1) return false;
    if (units <= r->capacity && r->buf) return true;
    const int64_t grown = std::max<int64_t>(units, std::min<int64_t>(int64_t{r->capacity} * 2, INT32_MAX - 1));
    auto* p = new (std::nothrow) uint16_t[static_cast<size_t>(grown + 1)];
    if (!p) return false;
    if (r->head.units) std::memcpy(p, r->buf, static_cast<size_t>(r->head.units) * 2);
    p[r->head.units] = 0;
    wipe_free(r->buf, r->capacity);
    r->buf = p;
    r->capacity = static_cast<int32_t>(grown);
    r->head.text = p;
    return true;
}

// Replaces units [at, at + cut) with the given units.
int32_t splice(string_record* r, int32_t at, int32_t cut, const uint16_t* text, int64_t units) {
    const int64_t total = int64_t{r->head.units} - cut + units;
    if (!reserve(r, total)) return QX_NO_MEMORY;
    uint16_t* b = r->buf;
    const int32_t tail = r->head.units - at - cut;
    std::memmove(b + at + units, b + at + cut, static_cast<size_t>(tail) * 2);
    if (units) std::memcpy(b + at, text, static_cast<size_t>(units) * 2);
    r->head.units = static_cast<int32_t>(total);
    b[total] = 0;
    return 0;
}

// The UTF-16 form of a text in a host encoding into *out (new[]).
int32_t to_utf16(const void* text, int64_t length, int32_t encoding, uint16_t** out, int64_t* units) {
    *out = nullptr;
    *units = 0;
    if (length < 0 || (length > 0 && !text)) return QX_BAD_ARGUMENT;
    if (encoding == ENC_UTF16) {
        *units = length;
        if (!length) return 0;
        *out = new (std::nothrow) uint16_t[static_cast<size_t>(length)];
        if (!*out) return QX_NO_MEMORY;
        std::memcpy(*out, text, static_cast<size_t>(length) * 2);
        return 0;
    }
    host_transcoder* tc = detail::transcoder_new(encoding, ENC_UTF16);
    if (!tc) return QX_BAD_ARGUMENT;
    if (!length) {
        tc->ops->release(tc);
        return 0;
    }
    // A byte never gives more than one UTF-16 unit.
    *out = new (std::nothrow) uint16_t[static_cast<size_t>(length)];
    int32_t rc = QX_NO_MEMORY;
    if (*out) {
        int64_t bytes = 0;
        rc = tc->ops->convert(tc, text, length, *out, length * 2, &bytes, nullptr);
        *units = bytes / 2;
    }
    tc->ops->release(tc);
    if (rc != 0) {
        wipe_free(*out, static_cast<int32_t>(length - 1));
        *out = nullptr;
        *units = 0;
    }
    return rc;
}

int32_t put_text(qx_string* s, const void* text, int64_t length, int32_t encoding, bool append) {
    if (!s) return QX_BAD_ARGUMENT;
    uint16_t* wide = nullptr;
    int64_t units = 0;
    if (const int32_t rc = to_utf16(text, length, encoding, &wide, &units)) return rc;
    string_record* r = rec(s);
    const int32_t rc = append ? splice(r, r->head.units, 0, wide, units) : splice(r, 0, r->head.units, wide, units);
    wipe_free(wide, static_cast<int32_t>(units - 1));
    return rc;
}

int32_t s_assign_text(qx_string* s, const void* t, int64_t n, int32_t e) { return put_text(s, t, n, e, false); }
int32_t s_append_text(qx_string* s, const void* t, int64_t n, int32_t e) { return put_text(s, t, n, e, true); }

int32_t s_assign_string(qx_string* s, const qx_string* o) {
    if (!s || !o) return QX_BAD_ARGUMENT;
    if (s == o) return 0;
    return splice(rec(s), 0, s->units, o->text, o->units);
}

int32_t s_append_string(qx_string* s, const qx_string* o) {
    if (!s || !o) return QX_BAD_ARGUMENT;
    if (s != o) return splice(rec(s), s->units, 0, o->text, o->units);
    if (!reserve(rec(s), int64_t{s->units} * 2)) return QX_NO_MEMORY;  // o->text moves with s's buffer
    return splice(rec(s), s->units, 0, s->text, s->units);
}

bool s_starts_with(const qx_string* s, const uint16_t* t, int32_t n) {
    return s && n >= 0 && (n == 0 || t) && n <= s->units && std::memcmp(s->text, t, static_cast<size_t>(n) * 2) == 0;
}

bool s_ends_with(const qx_string* s, const uint16_t* t, int32_t n) {
    return s && n >= 0 && (n == 0 || t) && n <= s->units &&
           std::memcmp(s->text + (s->units - n), t, static_cast<size_t>(n) * 2) == 0;
}

int32_t find_at(const qx_string* s, const uint16_t* t, int32_t n, int32_t from) {
    for (int32_t i = from; i + n <= s->units; ++i)
        if (std::memcmp(s->text + i, t, static_cast<size_t>(n) * 2) == 0) return i;
    return -1;
}

int32_t s_find(const qx_string* s, const uint16_t* t, int32_t n, int32_t from, int32_t* position) {
    if (!s || !position || n < 0 || (n && !t) || from < 0 || from > s->units) return QX_BAD_ARGUMENT;
    const int32_t at = find_at(s, t, n, from);
    if (at < 0) return QX_NOT_FOUND;
    *position = at;
    return 0;
}

qx_string* s_new();

int32_t s_substring(const qx_string* s, int32_t start, int32_t count, qx_string** result) {
    if (!s || !result || start < 0 || count < 0 || start > s->units || count > s->units - start)
        return QX_BAD_ARGUMENT;
    qx_string* out = s_new();
    if (!out) return QX_NO_MEMORY;
    if (const int32_t rc = splice(rec(out), 0, 0, s->text + start, count)) {
        out->ops->release(out);
        return rc;
    }
    *result = out;
    return 0;
}

int32_t s_replace_all(qx_string* s, const uint16_t* from, int32_t fn, const uint16_t* to, int32_t tn) {
    if (!s || fn <= 0 || !from || tn < 0 || (tn && !to)) return QX_BAD_ARGUMENT;
    // Built aside so that a failure leaves the string as it was.
    qx_string* out = s_new();
    if (!out) return QX_NO_MEMORY;
    int32_t rc = 0;
    int32_t done = 0;
    for (int32_t at; rc == 0 && (at = find_at(s, from, fn, done)) >= 0; done = at + fn) {
        rc = splice(rec(out), out->units, 0, s->text + done, at - done);
        if (rc == 0) rc = splice(rec(out), out->units, 0, to, tn);
    }
    if (rc == 0) rc = splice(rec(out), out->units, 0, s->text + done, s->units - done);
    if (rc == 0) rc = splice(rec(s), 0, s->units, out->text, out->units);
    out->ops->release(out);
    return rc;
}

int32_t s_insert(qx_string* s, int32_t position, const uint16_t* t, int32_t n) {
    if (!s || position < 0 || position > s->units || n < 0 || (n && !t)) return QX_BAD_ARGUMENT;
    return splice(rec(s), position, 0, t, n);
}

int32_t s_convert(const qx_string* s, qx_bytes* result, toolkit_pool* pool, int32_t encoding) {
    if (!s || !result || !pool) return QX_BAD_ARGUMENT;
    // A UTF-16 unit never gives more than three bytes in a byte encoding.
    const int64_t capacity = encoding == ENC_UTF16 ? int64_t{s->units} * 2 : int64_t{s->units} * 3;
    auto* out = static_cast<char*>(pool->ops->allocate(pool, capacity + 2, TKPOOL_ZERO));
    if (!out) return QX_NO_MEMORY;
    int64_t bytes = capacity;
    int32_t rc = 0;
    if (encoding == ENC_UTF16) {
        if (s->units) std::memcpy(out, s->text, static_cast<size_t>(capacity));
    } else if (host_transcoder* tc = detail::transcoder_new(ENC_UTF16, encoding)) {
        rc = s->units ? tc->ops->convert(tc, s->text, int64_t{s->units} * 2, out, capacity, &bytes, nullptr) : 0;
        if (!s->units) bytes = 0;
        tc->ops->release(tc);
    } else {
        rc = QX_BAD_ARGUMENT;
    }
    if (rc != 0) {
        OPENSSL_cleanse(out, static_cast<size_t>(capacity + 2));
        pool->ops->free(pool, out);
        return rc;
    }
    out[bytes] = 0;  // zero-filled past the text: also the UTF-16 NUL
    *result = {out, bytes};
    return 0;
}

void s_release(qx_string* s) {
    if (!s) return;
    string_record* r = rec(s);
    wipe_free(r->buf, r->capacity);
    delete r;
    --g_live;
}

constexpr qx_string_ops k_string_ops = {&s_assign_text, &s_append_text, &s_assign_string, &s_append_string,
                                        &s_starts_with, &s_ends_with,   &s_find,          &s_substring,
                                        &s_replace_all, &s_insert,      &s_convert,       &s_release};

constexpr uint16_t k_empty[1] = {0};

qx_string* s_new() {
    auto* r = new (std::nothrow) string_record{};
    if (!r) return nullptr;
    r->head = {&k_string_ops, k_empty, 0};
    ++g_live;
    return &r->head;
}

qx_string* x_create(host_extension*, toolkit_pool* pool, int64_t, int64_t, int32_t one) {
    return pool && one == 1 ? s_new() : nullptr;
}

struct string_ext {
    qxstring head;
};
void release(host_extension* e) { delete reinterpret_cast<string_ext*>(e); }
constexpr host_extension_ops k_ext = {&release};
constexpr qxstring_ops k_ops = {&x_create};

}  // namespace

host_extension* new_qxstring() { return &(new string_ext{{{&k_ext}, &k_ops}})->head.base; }
int64_t strings_live() { return g_live.load(); }

}  // namespace standin::ext
