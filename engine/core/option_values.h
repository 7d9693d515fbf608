// Value records of option entries: making one from a pool, filling its
// texts, and remaking the DBMS-encoded second copy after the driver changed
// a value.
#pragma once
#include <cstdint>

#include "host/option_records.h"
#include "host/dravello.h"

// A zero-filled value record from the pool with its last pointer null, or null.
optvalue* optval_new(host_pool* pool, uint32_t flags);

// Allocates max(capacity, length + 1) bytes from the pool and copies the
// text in, NUL-terminated; the slot's owner is left alone. 0 or X_ENOMEM.
int32_t counted_text_fill(counted_text* slot, host_pool* pool, const char* text, int32_t length,
                          int32_t capacity = 0);

// Remakes value->dbms_copy from value->value: transcoded from the host's
// option-text encoding into the DBMS encoding, or copied when the two are
// the same. An untranscodable value stands unchanged when the host's locale
// lets it; otherwise DBU_NOTRANSCODE (also when transcoding ran out of
// memory). X_ENOMEM when the new text cannot be allocated.
int32_t optval_refresh_dbms_copy(optvalue* value, host_pool* pool, const dbms_vector* vector);
