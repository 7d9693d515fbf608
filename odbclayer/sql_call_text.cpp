// The statement text as the chosen ODBC call takes it, and the wide
// diagnostic text of a failed execute direct turned back into session text.
#include <sql.h>

#include <cstdio>
#include <cstring>

#include "host/encodings.h"
#include "host/status_codes.h"
#include "odbclayer/diag_capture.h"
#include "odbclayer/sql_submit.h"
#include "odbclayer/trace_frame.h"

namespace {

constexpr int64_t UTF16_UNIT = 2;
// The wide capture writes at most its limit of UTF-16 units into the
// caller's buffer; that buffer is what the session text may fill.
constexpr int64_t WIDE_DIAG_BUFFER_BYTES = DIAG_TEXT_LIMIT * UTF16_UNIT;

int32_t convert(host_transcoder* tc, const void* src, int64_t bytes, void* dst, int64_t capacity, int64_t* out) {
    *out = 0;
    if (!tc) return DBU_NOTRANSCODE;
    return tc->ops->convert(tc, src, bytes, dst, capacity, out, nullptr);
}

// The first byte of a text that starts no whole UTF-8 character, or -1.
int64_t first_invalid_utf8(const unsigned char* s, int64_t n) {
    for (int64_t i = 0; i < n;) {
        const unsigned char c = s[i];
        const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1 : (c & 0xF0) == 0xE0 ? 2
                          : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3 : -1;
        if (extra < 0 || i + extra >= n) return i;
        for (int k = 1; k <= extra; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return i;
        i += 1 + extra;
    }
    return -1;
}

// The transcoder's status comes without diagnostics: the call says itself
// which text failed, where, and in which form.
void statement_not_converted(const char* text, int64_t bytes, diag_record* diag) {
    char message[160];
    const int64_t at = first_invalid_utf8(reinterpret_cast<const unsigned char*>(text), bytes);
    if (at >= 0)
        std::snprintf(message, sizeof message,
                      "The statement cannot be converted from the session encoding to UTF-16 for the driver: the "
                      "byte 0x%02X at byte %lld is no UTF-8 character",
                      static_cast<unsigned char>(text[at]), static_cast<long long>(at + 1));
    else
        std::snprintf(message, sizeof message,
                      "The statement cannot be converted from the session encoding to UTF-16 for the driver");
    diag_put_own(diag, "22018", message);
}

// Each UTF-8 byte gives at most one UTF-16 unit, so 2L bytes hold any
// statement of L bytes; two more take the terminating zero unit.
int32_t to_utf16(const submit_scope& scope, const char* text, int32_t length, call_text* out, diag_record* diag) {
    engine_ctx* engine = scope.engine;
    const int64_t bytes = statement_length(text, length);
    const int64_t need = UTF16_UNIT * bytes + UTF16_UNIT;
    if (!grow_buffer(scope.eng_pool, &engine->utf16_buf, &engine->utf16_cap, need, need, POOL_ZERO))
        return X_ENOMEM;
    int64_t written = 0;
    int32_t rc = convert(engine->tc_session_to_utf16, text, bytes, engine->utf16_buf, engine->utf16_cap - UTF16_UNIT,
                         &written);
    if (rc != 0) {
        if (odbc_trace_on()) trace_print("%s: ****ERROR***** Failed to transcode SQL", TRACE_PREFIX);
        statement_not_converted(text, bytes, diag);
        return rc;
    }
    const int64_t units = written / UTF16_UNIT;
    engine->utf16_buf[units] = 0;
    *out = {engine->utf16_buf, static_cast<int32_t>(units)};
    return 0;
}

// The worker calls ODBC with SQL_NTS: a text given with an explicit length
// is copied, terminated, into the engine's comment buffer unless it is
// already there (the comment step leaves it terminated).
int32_t terminated_narrow(const submit_scope& scope, const char* text, int32_t length, call_text* out) {
    engine_ctx* engine = scope.engine;
    if (!text || length == SQL_NTS || text == engine->comment_buf) {
        *out = {text, length};
        return 0;
    }
    const int64_t bytes = statement_length(text, length);
    if (!grow_buffer(scope.eng_pool, &engine->comment_buf, &engine->comment_cap, bytes + 1, bytes + 1, 0))
        return X_ENOMEM;
    std::memcpy(engine->comment_buf, text, static_cast<size_t>(bytes));
    engine->comment_buf[bytes] = 0;
    *out = {engine->comment_buf, static_cast<int32_t>(bytes)};
    return 0;
}

}  // namespace

int32_t statement_call_text(const submit_scope& scope, bool wide, const char* text, int32_t length, call_text* out,
                            diag_record* diag) {
    if (wide) return to_utf16(scope, text, length, out, diag);
    if (scope.engine->worker) return terminated_narrow(scope, text, length, out);
    *out = {text, length};
    return 0;
}

int32_t wide_diag_to_session(const submit_scope& scope, diag_record* diag) {
    engine_ctx* engine = scope.engine;
    host_transcoder* tc = engine->tc_data_to_session ? engine->tc_data_to_session : engine->tc_utf16_to_session;
    if (!tc || !diag || !diag->msg_text || !diag->msg_length || !scope.connection) return 0;

    // The wide capture counts its length in UTF-16 units, the terminator
    // included; from here on it counts bytes.
    int64_t units = *diag->msg_length;
    if (units < 0) units = 0;
    if (units > DIAG_TEXT_LIMIT) units = DIAG_TEXT_LIMIT;
    const int64_t bytes = units * UTF16_UNIT;
    *diag->msg_length = static_cast<int32_t>(bytes);

    dbconstr* connection = scope.connection;
    if (!grow_buffer(scope.conn->pool, &connection->scratch, &connection->scratch_cap, bytes, 2 * bytes, POOL_ZERO))
        return X_ENOMEM;
    int64_t written = 0;
    int32_t rc = convert(tc, diag->msg_text, bytes, connection->scratch, connection->scratch_cap, &written);
    if (rc != 0) {
        if (odbc_trace_on()) {
            if (rc == TC_TOOSMALL) trace_print("TRUNCATE");
            if (rc == TC_BADCHAR) trace_print("XCODE");
            trace_print("****ERROR***** Failed to transcode SQL Error Message");
        }
        return rc;
    }

    char* target = static_cast<char*>(diag->msg_text);
    if (written < bytes) {
        std::memset(target, 0, static_cast<size_t>(bytes));
        std::memcpy(target, connection->scratch, static_cast<size_t>(written));
        *diag->msg_length = static_cast<int32_t>(written);
        return 0;
    }
    // A session text as long as the wide one or longer: as much as the
    // caller's buffer holds, cut at a whole character and terminated.
    int64_t kept = whole_utf8_prefix(connection->scratch, written, WIDE_DIAG_BUFFER_BYTES - 1);
    std::memcpy(target, connection->scratch, static_cast<size_t>(kept));
    target[kept] = 0;
    *diag->msg_length = static_cast<int32_t>(kept);
    return 0;
}
