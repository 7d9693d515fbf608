// Pool-owned texts: a replaceable NUL-terminated copy in a slot, and the
// value of an operating-system environment variable as UTF-16, read through
// the host's option look-up.
#pragma once
#include <cstdint>

#include "host/host_objects.h"

// Replaces the text in *slot (owned by pool) by a NUL-terminated copy of n
// bytes; len (may be null) = n. A null text frees the old one and leaves
// the slot null. 0, or TK_ENOMEM with the slot unchanged.
int32_t pool_strndup_replace(toolkit_pool* pool, char** slot, int64_t* len, const char* text, int64_t n);
// The variable's value as a NUL-terminated UTF-16 copy from pool, units = its
// length. 0; TXT_EBADNAME for a null, empty or over-long name; or the host's
// status (*out null and units 0 with every failure).
int32_t getenv_utf16(const uint16_t* name16, toolkit_pool* pool, uint16_t** out, int64_t* units);

inline constexpr int64_t ENV_NAME_MAX_UNITS = 265;
