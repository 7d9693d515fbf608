// SQL submission: the three services that hand SQL text to the data source
// (prepare, execute, execute direct) and the steps they share: the comment
// prefix, the statement log, the UTF-16 form of a statement, the wide
// diagnostic text and the hand-off to the statement worker.
#pragma once
#include <cstdint>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "odbclayer/odbc_vector.h"
#include "odbclayer/worker_handoff.h"

// ---- the services (odbc_vector slots 9, 15 and 16) -------------------------

// Each answers the ODBC return code of its call, sign-extended, or a status
// of its own when it fails before or after the call (X_ENOMEM, a
// transcoder's status); execute direct also the code of a failed cursor close.
int32_t trc_sqlprepare(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, diag_record* diag);
int32_t trc_sqlexecute(stmt_ctx* ctx, void* hstmt, diag_record* diag);
// The display text (display_length 0 = none) stands for the statement in the
// trace and the statement log.
int32_t trc_sqlexecdirect(stmt_ctx* ctx, void* hstmt, const char* text, int32_t length, const char* display,
                          int32_t display_length, diag_record* diag);


// ---- what a submission works with ------------------------------------------

// The records a submission reaches from its stmt_ctx.
struct submit_scope {
    stmt_ctx* ctx;
    conn_block* conn;
    dbms_vector* vector;
    engine_ctx* engine;
    dbconstr* connection;  // may be null
    host_pool* eng_pool;
};
// Fills the scope; false when the context lacks its connection, vector or
// engine record.
bool submit_scope_of(stmt_ctx* ctx, submit_scope* scope);

// The byte length of a statement: SQL_NTS counts the terminated text, a
// null text is empty.
int32_t statement_length(const char* text, int32_t length);

// Wide calls: a UTF-8 session whose data source allows them.
bool wide_calls_chosen(const submit_scope& scope);

// Makes `*buffer` hold at least `need` bytes: kept while large enough,
// otherwise freed and allocated anew with `size` bytes from the pool. On
// failure the buffer is absent with capacity 0 and the answer is false.
bool grow_buffer(host_pool* pool, void** buffer, int32_t* capacity, int64_t need, int64_t size, uint32_t flags);
template <typename T>
bool grow_buffer(host_pool* pool, T** buffer, int32_t* capacity, int64_t need, int64_t size, uint32_t flags) {
    void* block = *buffer;
    bool grown = grow_buffer(pool, &block, capacity, need, size, flags);
    *buffer = static_cast<T*>(block);
    return grown;
}

// ---- the comment prefix (sql_comment.cpp) ----------------------------------

// Puts the value of SQLSERVER_SQL_COMMENT in front of the statement as a
// comment, in the engine's comment buffer; the statement then is that
// buffer with an explicit length. 0, or X_ENOMEM when the buffer cannot grow.
int32_t du_check_for_sql_comments(const submit_scope& scope, const char** text, int32_t* length);

// ---- the text handed to ODBC (sql_call_text.cpp) ----------------------------

struct call_text {
    const void* text;  // narrow or UTF-16
    int32_t length;    // bytes, UTF-16 units or SQL_NTS
};
// The statement as the chosen call takes it: transcoded to UTF-16 for a
// wide call (always ending with a zero unit), and for the worker, which
// passes SQL_NTS, a narrow text that ends with a zero byte. 0, X_ENOMEM or
// a transcoder's status.
// A statement that cannot be transcoded leaves a diagnostic of its own.
int32_t statement_call_text(const submit_scope& scope, bool wide, const char* text, int32_t length, call_text* out,
                            diag_record* diag);

// After a wide execute direct that failed: the UTF-16 diagnostic text in the
// caller's buffer becomes session text. 0, X_ENOMEM or a transcoder's status.
int32_t wide_diag_to_session(const submit_scope& scope, diag_record* diag);

// ---- the statement log (statement_log.cpp) ---------------------------------

void log_prepare_before(const submit_scope& scope, const char* text, int32_t length);
void log_prepare_after(const submit_scope& scope, int32_t rc, const char* text, int32_t length);
void log_execute(const submit_scope& scope);
void log_execdirect(const submit_scope& scope, const char* text, int32_t length, const char* display,
                    int32_t display_length);

