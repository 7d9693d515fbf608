// du_bindcols: one SQLBindCol per requested column, into the place the
// read buffers gave it, by its SQL type.
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/column_bind.h"
#include "engine/query/delivery_plan.h"
#include "engine/query/number_fetch.h"
#include "engine/query/read_buffers.h"
#include "engine/query/read_columns.h"
#include "engine/query/time_fetch.h"

namespace {

constexpr int32_t C_CHAR = COLUMN_C_CHAR;
// The ODBC C type codes SQL_C_SHORT, SQL_C_DOUBLE, SQL_C_BINARY and SQL_C_BIT.
constexpr int32_t C_SHORT = 5;
constexpr int32_t C_DOUBLE = 8;
constexpr int32_t C_BINARY = -2;
constexpr int32_t C_BIT = -7;
constexpr int32_t C_WCHAR = COLUMN_C_WCHAR;
// SQLStatistics result column 7 is TYPE, a SMALLINT that tells a table-statistics row from an
// index row.
constexpr int32_t STATISTICS_TYPE_COLUMN = 7;

using binding = column_binding;

// Rules are tried in order and the first that applies wins, so a number fetched as text never
// reaches the numeric rule, and SQLT_SS_TIME2 is bound as binary before the TIME rule. Text gets
// one byte for a terminator, and wide text two per character plus two: a limit of 10 gives 11 or
// 22 bytes.
binding binding_of(const settings_call& c, const read_column& col, bool wide) {
    const column_record* r = col.record;
    const int16_t type = r->sql_type;
    if (number_fetched_as_text(r)) return {C_CHAR, NUMBER_FETCH_TEXT_BYTES};
    if (sqlt_numeric(type)) return {number_c_type(number_fetch_of(r->desc)), r->host_length};
    if (type == SQLT_SS_TIME2) return {C_BINARY, r->desc.octet_length};
    if (type == SQLT_TIME) return {TIME_C_TYPE, TIME_TEXT_BYTES};
    if (sqlt_datetime(type) && fetched_as_text(r->fetch_form)) return {DATETIME_TEXT_C_TYPE, DATETIME_TEXT_BYTES};
    if (sqlt_datetime(type)) return {type, r->desc.octet_length};
    if (r->binary_as_text) return {C_CHAR, fetch_area_bytes(r)};
    if (sqlt_binary(type)) return {C_BINARY, value_limit(col) + 1};
    const int64_t length = value_limit(col);
    binding b = wide && sqlt_wide(type) ? binding{C_WCHAR, 2 * length + 2} : binding{C_CHAR, length + 1};
    // For SQL Anywhere an odd length is rounded up to even, so 11 becomes 12.
    if ((c.dbms_type() & DBMS_SQLANYWHERE) && (b.length & 1)) ++b.length;
    return b;
}

// Column numbers follow the requested order; the catalog pseudo-queries
// leave gaps where their result has columns nobody reads.
int32_t next_number(uint32_t flags, int32_t n) {
    // With READ_TABLE_STATISTICS the requested columns are numbered 1, 2, 3, 11, 12 and on; with
    // READ_UNIQUE_FROM_NON_UNIQUE column 7 is skipped, so 6 is followed by 8.
    if ((flags & READ_UNIQUE_FROM_NON_UNIQUE) && n == 7) ++n;
    if ((flags & READ_TABLE_STATISTICS) && n >= 4 && n <= 10) n = 11;
    return n;
}

int32_t bind_failed(settings_call& c) {
    const int32_t rc = c.report();
    if (rc != 0) return rc;
    c.message_as_param();
    return DBU_BIND_FAILED;
}

}  // namespace

column_binding column_binding_of(const settings_call& c, const read_column& col) {
    return binding_of(c, col, wide_binding(engine_of(c.ctx)));
}

int32_t du_bindcols(stmt_ctx* ctx) {
    settings_call c(ctx);
    // With DUMMY_CONNECT set to YES nothing is bound and the call succeeds.
    if (option_is_word(option_pick(nullptr, NO_ENTRY, c.libname, LIB_DUMMY_CONNECT), "YES")) return 0;
    if (!c.state || !c.state->read_stmt) return 0;
    stmt_rec* rec = c.state->read_stmt;
    // A new binding is a new plan of delivery.
    delivery_plan_drop(ctx, rec);
    // The plan was dropped before this test, so a read with no rows keeps no old plan.
    if (rec->flags & READ_NO_ROWS) return 0;
    const read_columns cols(ctx);
    const bool block = (c.state->flags & STATE_READ_IN_BLOCKS) != 0;
    const bool wide = wide_binding(engine_of(ctx));
    int32_t number = 0;
    for (int32_t k = 0; k < cols.count; ++k) {
        read_column col = cols.at(k);
        number = next_number(rec->flags, number + 1);
        const binding b = binding_of(c, col, wide);
        // Block reads bind the column's indicator array; single-row reads bind its one
        // param_length.
        int64_t* indicator = block ? col.bind->indicator_ptr : &col.bind->param_length;
        const int32_t rc = odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, rec->hstmt, number, b.c_type,
                                                    col.bind->param_value, b.length, indicator, &c.diag);
        if (!odbc_ok(rc)) return bind_failed(c);
    }
    if (rec->flags & READ_TABLE_STATISTICS) {
        // The TYPE column goes into a 2-byte row_buffer with no indicator and is read along with
        // the requested columns.
        const int32_t rc = odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, rec->hstmt, STATISTICS_TYPE_COLUMN, C_SHORT,
                                                    rec->row_buffer, 2, nullptr, &c.diag);
        if (!odbc_ok(rc)) return bind_failed(c);
    }
    // Reads flagged READ_UNPLANNED_KINDS stop after binding, with no delivery plan.
    if (rec->flags & READ_UNPLANNED_KINDS) return 0;
    return delivery_plan_make(c, rec);
}
