/*
 * Starts and stops the engine on a dbms_vector. Start writes identity, limits and the early words,
 * allocates a zeroed engine_ctx into the private slot, sets up encodings, writes the late words,
 * runs DRAVELLO's set-up, builds keyword pieces and looks up two format routines; a failure in any
 * of these releases the context. Unless the vector's flags mark no ODBC layer, it then runs the
 * DBMS init and reads two environment switches. Stop treats a filled private slot as the sign that
 * start succeeded.
 */
#include "engine/core/engine_init.h"

#include <cstring>

#include "engine/core/dbms_cache.h"
#include "records/driver_records.h"
#include "engine/core/engine_data.h"
#include "engine/core/env_settings.h"
#include "engine/core/keyword_pieces.h"
#include "engine/core/stmt_worker_control.h"
#include "host/encodings.h"
#include "host/host_services.h"
#include "host/host_toolkit.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t UTF16_BUFFER_BYTES = 2048;
constexpr int32_t SETUP_SIZE = 26352;
constexpr int32_t NAME_BUFFER = 32;

host_pool* engine_pool(const dbms_vector* v) { return static_cast<host_pool*>(v->slot(SLOT_ENG_POOL)); }

// Takes the pointer by reference and nulls it, so a second release of the same field does nothing.
void release_transcoder(host_transcoder*& tc) {
    if (tc) tc->ops->release(tc);
    tc = nullptr;
}

// What the engine_ctx holds of the host, and the record itself; each once.
void release_context(dbms_vector* vector, engine_ctx* ctx) {
    host_pool* pool = engine_pool(vector);
    release_transcoder(ctx->tc_session_to_data);
    release_transcoder(ctx->tc_data_to_session);
    release_transcoder(ctx->tc_utf16_to_session);
    release_transcoder(ctx->tc_session_to_utf16);
    release_transcoder(ctx->tc_session_to_utf8);
    if (ctx->nls_handle) {
        auto* handle = static_cast<host_nls_handle*>(ctx->nls_handle);
        handle->ops->release(handle);
        ctx->nls_handle = nullptr;
    }
    if (ctx->utf16_buf) pool_free(pool, ctx->utf16_buf, ctx->utf16_cap);
    if (ctx->comment_buf) pool_free(pool, ctx->comment_buf, ctx->comment_cap);
    // Clearing the slot afterwards makes a later duterm find no context and return 0 at once.
    pool_free(pool, ctx, sizeof(engine_ctx));
    vector->set_slot(SLOT_ENG_PRIVATE, nullptr);
}

// The transcoders and the UTF-16 buffer of a UTF-8 session, the NLS handle
// and the session's character facts. Transcoders the host cannot make stay
// null.
int32_t set_up_encodings(const host_vector* hv, host_pool* pool, engine_ctx* ctx) {
    host_toolkit* tk = module_state().toolkit;
    // With no locale record the session encoding is taken as 0.
    const int32_t session = hv->locale ? hv->locale->session_encoding : 0;
    if (host_session_utf8(hv)) {
        const int32_t alternate = hv->alternate_wide_encoding;
        // The alternate data encoding is used only when the toolkit answers 1 for the pair;
        // otherwise data_encoding and both data transcoders stay as the zeroed allocation left
        // them.
        if (alternate != 0 && tk->ops->nls_check_pair(tk, session, alternate) == 1) {
            ctx->data_encoding = alternate;
            ctx->tc_session_to_data = tk->ops->nls_create_transcoder(tk, session, alternate);
            ctx->tc_data_to_session = tk->ops->nls_create_transcoder(tk, alternate, session);
        }
        ctx->tc_utf16_to_session = tk->ops->nls_create_transcoder(tk, ENC_UTF16, session);
        ctx->tc_session_to_utf16 = tk->ops->nls_create_transcoder(tk, session, ENC_UTF16);
        ctx->utf16_buf = static_cast<char16_t*>(pool_alloc(pool, UTF16_BUFFER_BYTES, POOL_ZERO));
        if (!ctx->utf16_buf) return X_ENOMEM;
        ctx->utf16_cap = UTF16_BUFFER_BYTES;
    }
    ctx->nls_handle = tk->ops->nls_get_handle(tk, session);
    // Width defaults to 1 and kind stays 0 when the toolkit cannot give the facts.
    ctx->session_char_width = 1;
    int32_t width = 0, kind = 0;
    if (tk->ops->nls_encoding_facts(tk, session, &width, &kind) == 0) {
        ctx->session_char_width = width;
        ctx->session_kind = kind;
    }
    // A session already in UTF-8 gets no UTF-8 transcoder.
    if (ctx->session_kind != ENC_KIND_UTF8) ctx->tc_session_to_utf8 = tk->ops->nls_create_transcoder(tk, session, ENC_UTF8);
    return 0;
}

int32_t find_format(const host_vector* hv, const char* name, int32_t* handle) {
    // The look-up takes the name zero-padded to a fixed 32-byte buffer.
    char buffer[NAME_BUFFER] = {};
    std::memcpy(buffer, name, std::strlen(name));
    format_routine_info info{};
    const int32_t rc = host_call<svc::find_routine>(hv, buffer, NAME_BUFFER, ROUTINE_FORMAT, hv->task, &info);
    if (rc == 0) *handle = info.handle;
    return rc;
}

}  // namespace

int32_t duinit(dbms_vector* vector) {
    const host_vector* hv = module_host();
    host_pool* pool = engine_pool(vector);
    write_engine_identity(vector);
    write_limits(vector);
    write_engine_words(vector, k_engine_words_early, k_engine_words_early_count);

    // POOL_ZERO leaves every pointer and capacity null or zero, which release_context relies on to
    // skip what was never made.
    auto* ctx = static_cast<engine_ctx*>(pool_alloc(pool, sizeof(engine_ctx), POOL_ZERO));
    if (!ctx) return START_ENOMEM;
    vector->set_slot(SLOT_ENG_PRIVATE, ctx);

    int32_t rc = set_up_encodings(hv, pool, ctx);
    if (rc == 0) {
        write_engine_words(vector, k_engine_words_late, k_engine_words_late_count);
        // Late words are written only after encodings succeed, and before DRAVELLO's set-up step
        // runs.
        rc = vector->op<eng_setup_fn>(SLOT_ENG_SETUP)(vector, SETUP_SIZE);
    }
    if (rc == 0) rc = build_keyword_pieces(vector);
    if (rc == 0) rc = find_format(hv, "YYMMDD", &ctx->yymmdd_format);
    if (rc == 0) rc = find_format(hv, "YYMMDDn", &ctx->yymmddn_format);
    if (rc != 0) {
        release_context(vector, ctx);
        return rc;
    }
    // With this flag set, start ends here with the context kept but no DBMS init, worker or
    // switches.
    if (static_cast<uint32_t>(vector->word32(BYTE_ENG_FLAGS)) & ENG_FLAG_NO_ODBC_LAYER) return 0;

    rc = vector->op<eng_dbms_init_fn>(SLOT_ENG_DBMS_INIT)(vector);
    if (rc != 0) {
        release_context(vector, ctx);
        return rc;
    }
    ctx->dbms_info_list = nullptr;
    vector->set_word32(BYTE_STMT_LOG_SEQ, 1);
    ctx->worker = nullptr;
    // A worker that cannot start leaves the engine running statements on the calling thread.
    if (setting_begins_with("ZOR_ODBC_ENABLE_INTERRUPT", "YES")) stmt_worker_start(vector);
    ctx->db2_ts_reduce_scale = setting_begins_with("ZOR_DB2_TS_REDUCE_SCALE", "YES") ? 1 : 0;
    ctx->pipelined_read = 0;
    return 0;
}

int32_t duterm(dbms_vector* vector) {
    auto* ctx = static_cast<engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE));
    if (!ctx) return 0;
    // The worker is stopped before anything it may use is released.
    if (ctx->worker) stmt_worker_stop(vector);
    release_dbms_info_list(vector, ctx);
    if (ctx->odbc_module) {
        host_call<svc::unload_module>(module_host(), ctx->odbc_module, 0);
        ctx->odbc_module = nullptr;
    }
    release_context(vector, ctx);
    return 0;
}
