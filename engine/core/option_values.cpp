// Value records of option entries and their DBMS-encoded second copy.
#include "engine/core/option_values.h"

#include <algorithm>
#include <cstring>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

// Room for any of the host's encodings: no character grows past four bytes.
constexpr int32_t k_transcode_growth = 4;

}  // namespace

optvalue* optval_new(host_pool* pool, uint32_t flags) {
    auto* value = static_cast<optvalue*>(pool_alloc(pool, sizeof(optvalue), flags));
    if (value) value->last = nullptr;
    return value;
}

int32_t counted_text_fill(counted_text* slot, host_pool* pool, const char* text, int32_t length, int32_t capacity) {
    const int32_t size = std::max(capacity, length + 1);
    auto* bytes = static_cast<char*>(pool_alloc(pool, size, 0));
    if (!bytes) return X_ENOMEM;
    if (length > 0) std::memcpy(bytes, text, static_cast<size_t>(length));
    bytes[length] = '\0';
    slot->text = bytes;
    slot->length = length;
    slot->capacity = size;
    return 0;
}

int32_t optval_refresh_dbms_copy(optvalue* value, host_pool* pool, const dbms_vector* vector) {
    const host_vector* hv = module_host();
    const counted_text& source = value->value;
    const int32_t from = hv->option_text_encoding;
    const int32_t to = eng_dbms_encoding(vector);
    if (from == to) return counted_text_fill(&value->dbms_copy, pool, source.text, source.length);

    // Two NUL bytes past the end keep a wide result terminated as well.
    const int32_t size = source.length * k_transcode_growth + 2;
    auto* bytes = static_cast<char*>(pool_alloc(pool, size, 0));
    if (!bytes) return X_ENOMEM;
    int32_t length = size - 2;
    int32_t detail = 0;
    const int32_t rc = host_call<svc::transcode>(hv, source.text, source.length, from, bytes, &length, to, &detail);
    if (rc == 0) {
        bytes[length] = bytes[length + 1] = '\0';
        value->dbms_copy.text = bytes;
        value->dbms_copy.length = length;
        value->dbms_copy.capacity = size;
        return 0;
    }
    pool_free(pool, bytes, size);
    const bool may_stand = hv->locale && hv->locale->let_stand != 0;
    if (!may_stand || rc == X_ENOMEM) return DBU_NOTRANSCODE;
    return counted_text_fill(&value->dbms_copy, pool, source.text, source.length);
}
