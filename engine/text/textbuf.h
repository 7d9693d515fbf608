// A growable text from a toolkit pool. Appends keep it NUL-terminated
// (textbuf_append_raw excepted); the storage always has 4 spare bytes
// behind its capacity.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "host/host_objects.h"

struct textbuf {
    toolkit_pool* pool;  // the record and its storage come from it
    char* text;          // null until storage is reserved
    uint64_t length;
    uint64_t capacity;
};
static_assert(offsetof(textbuf, pool) == 0);
static_assert(offsetof(textbuf, text) == 8);
static_assert(offsetof(textbuf, length) == 16);
static_assert(offsetof(textbuf, capacity) == 24);
static_assert(sizeof(textbuf) == 32);

textbuf* textbuf_new(toolkit_pool* pool);        // 64 bytes reserved; null when out of memory
textbuf* textbuf_new_empty(toolkit_pool* pool);  // no storage yet
// New storage of exactly capacity (never below the length); 0 or TK_ENOMEM.
int32_t textbuf_reserve(textbuf* tb, uint64_t capacity);
int32_t textbuf_append_raw(textbuf* tb, const char* bytes, int64_t n);
int32_t textbuf_append(textbuf* tb, const char* bytes, int64_t n);
int32_t textbuf_append_str(textbuf* tb, const char* text);
// Formatted output (text_vformat's formats), grown and formatted again when
// it does not fit; the formatter's status, or TK_ENOMEM.
int32_t textbuf_vappendf(textbuf* tb, const char* format, va_list args);
int32_t textbuf_appendf(textbuf* tb, const char* format, ...);
// Frees the record; the text (may be null) is the caller's, freed through the same pool.
char* textbuf_detach(textbuf* tb);
int32_t textbuf_free(textbuf* tb);
