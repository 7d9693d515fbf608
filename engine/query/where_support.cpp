// Helpers of the pass-down writers.
#include "engine/query/where_support.h"

#include <cstring>

#include "host/encodings.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

int32_t where_transcode(const dbms_vector* vector, const char* text, int32_t length, char* out, int32_t capacity,
                        int32_t* out_length) {
    const host_vector* hv = module_host();
    const int32_t session = hv->locale ? hv->locale->session_encoding : ENC_UTF8;
    // n goes in as the room in out and comes back from the transcode service as the bytes it
    // wrote, which becomes *out_length only on success.
    int32_t n = capacity;
    int32_t detail = 0;
    const int32_t rc = host_call<svc::transcode>(hv, text, length, session, out, &n, eng_dbms_encoding(vector), &detail);
    if (rc == 0) {
        *out_length = n;
        return 0;
    }
    const bool let_stand = hv->locale && hv->locale->let_stand;
    // The text is copied unchanged only when it fits in out; the length > capacity test keeps the
    // memcpy inside the buffer.
    if (!let_stand || rc == X_ENOMEM || length > capacity) return DBU_NOTRANSCODE;
    std::memcpy(out, text, static_cast<size_t>(length));
    *out_length = length;
    return 0;
}

const table_desc* where_table_of(const stmt_ctx* ctx) {
    if (!ctx) return nullptr;
    return ctx->requested_table ? ctx->requested_table : ctx->table;
}
