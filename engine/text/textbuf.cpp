// The growable text buffer. Appends and formatted appends grow it by
// different rules: an append to the smallest multiple of the capacity above
// n + 2 x length + 10, a formatted append to the next multiple above
// length + needed + 2.
#include "engine/text/textbuf.h"

#include <cstring>

#include "engine/text/text_bytes.h"
#include "engine/text/text_format.h"
#include "host/status_codes.h"

namespace {

constexpr uint64_t FIRST_RESERVE = 64;
constexpr uint64_t SPARE = 4;
constexpr uint64_t MAX_CAPACITY = static_cast<uint64_t>(INT64_MAX) - SPARE;
// A formatted append needs one run, and one more after growing; the spare
// runs only guard against an output that changes between runs.
constexpr int FORMAT_RUNS = 4;

void* allocate(toolkit_pool* pool, uint64_t bytes) {
    return bytes > MAX_CAPACITY + SPARE ? nullptr : pool->ops->allocate(pool, static_cast<int64_t>(bytes), TKPOOL_ZERO);
}

void terminate(textbuf* tb) {
    if (tb->text) tb->text[tb->length] = 0;
}

// capacity x (floor(target / capacity) + 1): the smallest multiple above target.
uint64_t multiple_above(uint64_t capacity, uint64_t target) {
    const uint64_t times = target / capacity + 1;
    return times > MAX_CAPACITY / capacity ? MAX_CAPACITY + 1 : capacity * times;
}

}  // namespace

textbuf* textbuf_new_empty(toolkit_pool* pool) {
    auto* tb = static_cast<textbuf*>(allocate(pool, sizeof(textbuf)));
    if (tb) tb->pool = pool;
    return tb;
}

textbuf* textbuf_new(toolkit_pool* pool) {
    textbuf* tb = textbuf_new_empty(pool);
    // Without the first reservation the first append allocates.
    if (tb) textbuf_reserve(tb, FIRST_RESERVE);
    return tb;
}

int32_t textbuf_reserve(textbuf* tb, uint64_t capacity) {
    if (capacity < tb->length) capacity = tb->length;
    if (capacity > MAX_CAPACITY) return TK_ENOMEM;
    auto* storage = static_cast<char*>(allocate(tb->pool, capacity + SPARE));
    if (!storage) return TK_ENOMEM;
    if (tb->text) {
        std::memcpy(storage, tb->text, tb->length);
        tb->pool->ops->free(tb->pool, tb->text);
    }
    tb->text = storage;
    tb->capacity = capacity;
    return 0;
}

int32_t textbuf_append_raw(textbuf* tb, const char* bytes, int64_t n) {
    if (n <= 0) return 0;
    const auto add = static_cast<uint64_t>(n);
    if (add > MAX_CAPACITY - tb->length - 10) return TK_ENOMEM;
    if (tb->capacity < tb->length + add + 8) {
        const uint64_t grown = tb->capacity == 0 ? tb->length + add + 10
                                                 : multiple_above(tb->capacity, add + 2 * tb->length + 10);
        if (const int32_t rc = textbuf_reserve(tb, grown); rc != 0) return rc;
    }
    std::memcpy(tb->text + tb->length, bytes, add);
    tb->length += add;
    return 0;
}

int32_t textbuf_append(textbuf* tb, const char* bytes, int64_t n) {
    const int32_t rc = textbuf_append_raw(tb, bytes, n);
    if (rc == 0) terminate(tb);
    return rc;
}

int32_t textbuf_append_str(textbuf* tb, const char* text) { return textbuf_append(tb, text, text_length(text)); }

int32_t textbuf_vappendf(textbuf* tb, const char* format, va_list args) {
    int32_t rc = 0;
    int64_t needed = 0;
    for (int run = 0; run < FORMAT_RUNS; ++run) {
        // Every run reads the arguments from the start.
        va_list copy;
        va_copy(copy, args);
        const int64_t room = static_cast<int64_t>(tb->capacity - tb->length);
        rc = text_vformat(format, tb->text ? tb->text + tb->length : nullptr, room, &needed, copy);
        va_end(copy);
        if (rc != TXT_CUTSHORT) {
            tb->length += static_cast<uint64_t>(needed);
            terminate(tb);
            return rc;
        }
        const uint64_t want = tb->length + static_cast<uint64_t>(needed);
        uint64_t grown = tb->capacity == 0 ? static_cast<uint64_t>(needed) + 2 : multiple_above(tb->capacity, want + 2);
        if (grown < want) grown = want + 2;  // room for the whole output, whatever the rule gives
        if (textbuf_reserve(tb, grown) != 0) return TK_ENOMEM;
    }
    return rc;
}

int32_t textbuf_appendf(textbuf* tb, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t rc = textbuf_vappendf(tb, format, args);
    va_end(args);
    return rc;
}

char* textbuf_detach(textbuf* tb) {
    char* text = tb->text;
    tb->pool->ops->free(tb->pool, tb);
    return text;
}

int32_t textbuf_free(textbuf* tb) {
    if (!tb) return 0;
    if (tb->text) tb->pool->ops->free(tb->pool, tb->text);
    tb->pool->ops->free(tb->pool, tb);
    return 0;
}
