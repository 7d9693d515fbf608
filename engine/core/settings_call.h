// What the connection and statement settings share for one call: the
// records of the open, one empty diag_record whose text lands in the
// stmt_ctx's error block, the traced attribute services reached through
// their odbc_vector slots, the report of a failure and the trace lines.
#pragma once
#include <cstdint>
#include <string>

#include "records/driver_records.h"
#include "records/stmt_state.h"
#include "host/dravello.h"
#include "host/host_services.h"
#include "odbclayer/odbc_vector.h"

inline constexpr int32_t ODBC_INTEGER_VALUE = -6;  // SQL_IS_INTEGER
inline bool odbc_ok(int32_t rc) { return rc == 0 || rc == 1; }

struct settings_call {
    stmt_ctx* ctx;
    conn_block* conn;
    dbconstr* record;
    const dbms_info* info;  // may be null before identification
    stmt_state* state;      // null for calls without an open
    const host_vector* hv;
    const optpair* libname;
    const optpair* dataset;
    diag_record diag;  // emptied by the constructor and by clear_diag

    explicit settings_call(stmt_ctx* c);
    // Empties the record again, its table of native errors included: a call
    // whose failure is reported must not have its diagnostic dropped as a
    // repeat of an earlier call's warning (a driver's 01S02 and the driver
    // manager's refusal both carry native error 0).
    void clear_diag();
    settings_call(const settings_call&) = delete;
    settings_call& operator=(const settings_call&) = delete;

    uint32_t dbms_type() const { return info ? info->dbms_type : 0; }
    void* first_hstmt() const { return state && state->read_stmt ? state->read_stmt->hstmt : nullptr; }

    int32_t set_conn_attr(int32_t attribute, intptr_t value);
    int32_t set_conn_text(int32_t attribute, const char* text, int32_t length);
    int32_t get_conn_attr(int32_t attribute, uint32_t* value);
    int32_t set_stmt_attr(void* hstmt, int32_t attribute, intptr_t value);

    // Copies the native error and SQLSTATE into the error block, marks it an
    // ODBC error and answers what DRAVELLO's error service makes of it.
    int32_t report();
    // The message text as the one substitution text.
    void message_as_param() const;
    std::string diag_text() const;

    template <typename... Args>
    void trace(const char* format, Args... args) const {
        if (host_trace_on(hv, TRACE_DRIVER)) host_call<svc::trace_printf>(hv, format, args...);
    }
    // "%s: %s" with the diagnostic text.
    void trace_diag() const;
    // The entry line of an operation, with the table name when there is one.
    void trace_entry(const char* operation) const;
};

// The SQL text pieces of DRAVELLO and of the engine_ctx, appended in turn.
struct sql_writer {
    sql_buffer* sql;
    eng_sqlbuf_append_fn append;
    int32_t put(const char* text, int32_t length) const { return append(text, length, sql); }
    int32_t put(const eng_keyword& k) const { return append(k.text, k.length, sql); }
    template <int N>
    int32_t put(const keyword_piece<N>& k) const { return append(k.text, k.length, sql); }
};
