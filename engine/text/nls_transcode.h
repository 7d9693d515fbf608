// Conversions between the session encoding and UTF-16 through the toolkit's
// standard transcoders: into a caller's buffer, or into a new NUL-terminated
// copy from a toolkit pool (which the caller then frees through that pool).
#pragma once
#include <cstdint>

#include "host/host_objects.h"

// Session text to a new UTF-16 copy; units (may be null) = its length in
// units. An empty source gives 0 and length 0 and leaves *out alone.
int32_t nls_to_utf16_alloc(toolkit_pool* pool, uint16_t** out, int64_t* units, const char* src, int64_t src_bytes);
// UTF-16 text into dst in the session encoding; *len is the capacity in bytes
// on entry and the bytes written on return. No NUL is added.
int32_t nls_from_utf16_into(char* dst, int64_t* len, const uint16_t* src16, int64_t src_units);
// UTF-16 text to a new session-encoded copy; len (may be null) = its length in bytes.
int32_t nls_from_utf16_alloc(toolkit_pool* pool, char** out, int64_t* len, const uint16_t* src16, int64_t src_units);
// The bytes that nls_from_utf16_into writes for the text, asked in advance.
int32_t nls_from_utf16_size(const uint16_t* src16, int64_t src_units, int64_t* bytes);
