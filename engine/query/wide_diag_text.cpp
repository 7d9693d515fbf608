// The UTF-16 diagnostic text of a failed column count, as session text.
#include <cstring>

#include "engine/query/result_describe_parts.h"
#include "host/encodings.h"
#include "host/status_codes.h"

namespace {

constexpr int64_t UTF16_UNIT = 2;

}  // namespace

int32_t wide_diag_to_session(describe_call& c) {
    // A non-UTF-8 session, or a call with no connection record, leaves the diagnostic as it is and
    // returns 0.
    if (!host_session_utf8(c.hv) || !c.record) return 0;
    const engine_ctx* engine = c.engine();
    host_transcoder* tc = engine ? engine->tc_utf16_to_session : nullptr;
    if (!tc) return 0;
    dbms_error_block& block = c.ctx->error;
    int64_t units = block.diag_length;
    if (units < 0) units = 0;
    // diag_length counts UTF-16 units, so it is clamped to the units the block holds and the
    // conversion never reads past diag_text.
    if (units > ERRBLOCK_DIAG_BYTES / UTF16_UNIT) units = ERRBLOCK_DIAG_BYTES / UTF16_UNIT;
    const int64_t bytes = units * UTF16_UNIT;
    if (bytes == 0) return 0;

    dbconstr* record = c.record;
    // Each 2-byte UTF-16 unit becomes at most 3 UTF-8 bytes, and each 4-byte surrogate pair
    // becomes 4 bytes, so 2 * bytes always has room; the old scratch is freed only after the new
    // one is allocated, so a failed allocation leaves it in place.
    if (record->scratch_cap < 2 * bytes) {
        auto* grown = static_cast<char*>(pool_alloc(c.conn->pool, 2 * bytes, POOL_ZERO));
        if (!grown) return X_ENOMEM;
        pool_free(c.conn->pool, record->scratch, record->scratch_cap);
        record->scratch = grown;
        record->scratch_cap = static_cast<int32_t>(2 * bytes);
    }
    int64_t written = 0;
    const int32_t rc = tc->ops->convert(tc, block.diag_text, bytes, record->scratch, record->scratch_cap, &written, nullptr);
    if (rc != 0) {
        if (host_trace_on(c.hv, TRACE_ODBC_CALLS)) {
            if (rc == TC_TOOSMALL) host_call<svc::trace_printf>(c.hv, "TRUNCATE");
            if (rc == TC_BADCHAR) host_call<svc::trace_printf>(c.hv, "XCODE");
            host_call<svc::trace_printf>(c.hv, "****ERROR***** Failed to transcode SQL Error Message");
        }
        return rc;
    }
    // strnlen stops at the first NUL that came through the conversion, so trailing terminator
    // units are not counted.
    const int64_t text = static_cast<int64_t>(strnlen(record->scratch, static_cast<size_t>(written)));
    // The text is cut back to whole UTF-8 characters and leaves one byte of the zeroed block as a
    // terminator.
    const int64_t kept = whole_utf8_prefix(record->scratch, text, ERRBLOCK_DIAG_BYTES - 1);
    std::memset(block.diag_text, 0, ERRBLOCK_DIAG_BYTES);
    std::memcpy(block.diag_text, record->scratch, static_cast<size_t>(kept));
    block.diag_length = static_cast<int32_t>(kept);
    return 0;
}
