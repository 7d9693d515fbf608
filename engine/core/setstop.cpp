// setstop: the attributes of an open's statement (concurrency, cursor type,
// keyset size, row-array size, row limit, query time-out), and the choice
// between cursor updates and positioned SQL.
#include <cstring>

#include "engine/core/conn_settings.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/dravello_opts.h"
#include "engine/text/text_padded.h"

namespace {

constexpr int32_t ATTR_QUERY_TIMEOUT = 0;
constexpr int32_t ATTR_MAX_ROWS = 1;
constexpr int32_t ATTR_CURSOR_TYPE = 6;
constexpr int32_t ATTR_CONCURRENCY = 7;
constexpr int32_t ATTR_KEYSET_SIZE = 8;
constexpr int32_t ATTR_SIMULATE_CURSOR = 10;
constexpr int32_t ATTR_ROW_ARRAY_SIZE = 27;
constexpr intptr_t CONCUR_READ_ONLY = 1;
constexpr intptr_t SC_TRY_UNIQUE = 1;
constexpr int64_t MAX_ROW_LIMIT = 2147483647;
constexpr int32_t SQL_SUCCESS = 0;
constexpr int32_t PS_POSITIONED_DELETE = 0x1;
constexpr int32_t PS_SELECT_FOR_UPDATE = 0x4;

bool update_open(const stmt_ctx* ctx) { return (ctx->open_flags & OPEN_UPDATE_ANY) != 0; }

int32_t cursor_type_of(const optentry* e) {
    static const struct {
        const char* word;
        int32_t value;
    } words[] = {{"FORWARD_ONLY", 0}, {"KEYSET_DRIVEN", 1}, {"DYNAMIC", 2}, {"STATIC", 3}};
    for (const auto& w : words)
        if (option_is_word(e, w.word)) return w.value;
    return -1;
}

// The cursor type that no option asked for.
int32_t default_cursor_type(settings_call& c) {
    int32_t chosen = -1;
    const bool sqlserver = (c.dbms_type() & DBMS_SQLSERVER) != 0;
    if (update_open(c.ctx)) {
        if (sqlserver) chosen = 2;
        else if (use_setpos_update(c.ctx) || (c.dbms_type() & DBMS_ORACLE)) chosen = 1;
    }
    if (sqlserver && !dravello_is(dravello_entry_at(c.libname, DVL_CONNECTION), "UNIQUE")) chosen = 2;
    return chosen;
}

// A refused attribute that the user asked for.
int32_t refused(settings_call& c, const char* line, int32_t status) {
    const int32_t rc = c.report();
    if (rc != 0) return rc;
    c.message_as_param();
    c.trace(line, "SQLSRV");
    return status;
}

}  // namespace

int32_t use_setpos_update(stmt_ctx* ctx) {
    if (!update_open(ctx)) return 0;
    settings_call c(ctx);
    const optentry* ds = option_entry(c.dataset, DS_UPDATE_SQL);
    const optentry* lib = option_entry(c.libname, LIB_UPDATE_SQL);
    const optentry* given = ds && ds->given ? ds : lib && lib->given ? lib : nullptr;
    if (option_is_word(given, "NO")) return 1;
    if (option_is_word(given, "YES")) return 0;
    const int32_t ps = c.info ? c.info->positioned_statements : -1;
    if (ps == -1 || !(ps & PS_POSITIONED_DELETE) || !(ps & PS_SELECT_FOR_UPDATE)) return 1;
    if (option_is_word(option_pick(nullptr, NO_ENTRY, c.libname, LIB_USE_ODBC_CL), "YES")) return 1;
    if (c.info) {
        const char* driver = c.info->driver_name;
        const int32_t n = static_cast<int32_t>(strnlen(driver, sizeof c.info->driver_name));
        if (n >= 7 && text_equal_nocase(driver, 7, "SQORA32", 7) == 1) return 1;
        if (n >= 8 && text_equal_nocase(driver, 8, "MSORCL32", 8) == 1) return 1;
    }
    return 0;
}

int32_t setstop(stmt_ctx* ctx) {
    settings_call c(ctx);
    c.trace_entry("setstop");
    void* hstmt = c.first_hstmt();
    const bool update = update_open(ctx);
    const bool input = (ctx->open_flags & OPEN_INPUT) != 0;
    const bool through_cursor = update && use_setpos_update(ctx) == 1;

    if (update) {
        if (!(c.dbms_type() & (DBMS_EXCEL | DBMS_ACCESS))) (void)c.set_stmt_attr(hstmt, ATTR_SIMULATE_CURSOR, SC_TRY_UNIQUE);
    } else if (input) {
        if (odbc_ok(c.set_stmt_attr(hstmt, ATTR_CONCURRENCY, CONCUR_READ_ONLY))) {
            c.trace("%s: Set statement's SQL_CONCURRENCY to READ ONLY", "SQLSRV");
        } else {
            c.trace("%s: Could not set statement's SQL_CONCURRENCY to READ ONLY", "SQLSRV");
            c.trace_diag();
        }
        if (ctx->row_limit <= MAX_ROW_LIMIT) {
            // No limit (-1, or any other negative) is 0 to the driver.
            const intptr_t limit = ctx->row_limit < 0 ? 0 : static_cast<intptr_t>(ctx->row_limit);
            if (c.set_stmt_attr(hstmt, ATTR_MAX_ROWS, limit) != SQL_SUCCESS)
                c.trace("%s: Unable to set MAX_ROWS for OBS= implementation", "SQLSRV");
        }
    }

    // A cursor type the user asked for must be the one the driver uses; a
    // default the driver adjusts is left to it.
    const optentry* cursor = option_pick(c.dataset, DS_CURSOR_TYPE, c.libname, LIB_CURSOR_TYPE);
    const int32_t type = cursor ? cursor_type_of(cursor) : default_cursor_type(c);
    if (type >= 0) {
        const int32_t rc = c.set_stmt_attr(hstmt, ATTR_CURSOR_TYPE, type);
        if (cursor && rc != SQL_SUCCESS) return refused(c, "%s: Could not set statement's CURSOR TYPE", DBU_CURSOR_TYPE);
    }

    const optentry* keyset = option_pick(c.dataset, DS_KEYSET_SIZE, c.libname, LIB_KEYSET_SIZE);
    if (keyset) {
        int32_t size = 0;
        if (!through_cursor) (void)option_integer(keyset, &size);
        if (c.set_stmt_attr(hstmt, ATTR_KEYSET_SIZE, size) != SQL_SUCCESS)
            return refused(c, "%s: Could not set statement's KEYSET SIZE", DBU_KEYSET_SIZE);
    }

    if (c.state && c.state->rows_per_fetch != 0 && (c.state->flags & STATE_BLOCK_FETCH)) {
        const intptr_t rows = through_cursor ? 1 : c.state->rows_per_fetch;
        if (!odbc_ok(c.set_stmt_attr(hstmt, ATTR_ROW_ARRAY_SIZE, rows))) {
            c.trace("%s: Unable to set ROWSET_SIZE value", "SQLSRV");
            c.trace_diag();
        }
    }

    const optentry* timeout = option_pick(c.dataset, DS_QUERY_TIMEOUT, c.libname, LIB_QUERY_TIMEOUT);
    int32_t seconds = 0;
    if (timeout && option_integer(timeout, &seconds)) {
        for (void* h : {hstmt, c.record->hstmt_util}) {
            if (odbc_ok(c.set_stmt_attr(h, ATTR_QUERY_TIMEOUT, seconds))) continue;
            c.trace("%s: Unable to set QUERY_TIMEOUT value", "SQLSRV");
            c.trace_diag();
        }
    }
    return 0;
}
