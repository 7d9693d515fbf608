// duins and its helpers: the first row of an output open sets up the insert
// statement (its text, the row array and its bindings); every row is then
// converted into the array, which is executed when it is full.
#include "engine/write/row_insert.h"

#include <algorithm>
#include <cstring>

#include "engine/bulk/azure_load.h"
#include "engine/bulk/external_load.h"
#include "records/driver_records.h"
#include "engine/core/connection_lost.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/direct_exec.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/output_columns.h"
#include "engine/query/sql_types.h"
#include "engine/query/table_manage.h"
#include "engine/core/driver_facts.h"
#include "engine/write/bulk_copy_insert.h"
#include "engine/write/held_autocommit.h"
#include "engine/write/insert_path.h"
#include "host/module_globals.h"

namespace {

// Index of the libname's DRAVELLO entry that caps rows per array; DVD_INSERT_ROWS_MAX is the
// dataset's. In set_up the dataset entry wins when it was given, and a positive cap lowers
// INSERTBUFF. For example, INSERTBUFF=500 with a cap of 100 gives 100 rows, while a cap of 0
// leaves 500.
constexpr int DVL_INSERT_ROWS_MAX = 21;
constexpr int DVD_INSERT_ROWS_MAX = 2;
constexpr int DVD_TAKE_SHORTER = 8;  // YES: the check of a created table also takes shorter lengths
// Vector slot of the operation that check_created_table runs on its fresh context between the
// prepare and the describe.
constexpr int SLOT_DUBLDSEL_OP = 554;
// Bits of dbms_type() that send duins to the Azure Synapse or Netezza bulk-load path, and only
// before any insert statement exists.
constexpr uint32_t DBMS_NETEZZA_BIT = 0x8000;
constexpr uint32_t DBMS_AZURE_SYNAPSE_BIT = 0x100000;
// Statement attribute numbers for set_stmt_attr. setinsertbuff takes the row-side set for the
// insert cursor and the parameter-side set for INSERT parameter arrays.
constexpr int32_t ATTR_CURSOR_TYPE = 6, ATTR_CONCURRENCY = 7, ATTR_ROW_BIND_TYPE = 5, ATTR_ROW_ARRAY_SIZE = 27,
                  ATTR_ROW_STATUS_PTR = 25, ATTR_ROWS_FETCHED_PTR = 26, ATTR_PARAM_BIND_TYPE = 18,
                  ATTR_PARAMSET_SIZE = 22, ATTR_PARAM_OPERATION_PTR = 19, ATTR_PARAM_STATUS_PTR = 20,
                  ATTR_PARAMS_PROCESSED_PTR = 21;
constexpr int32_t FREE_CLOSE = 0, FREE_DROP = 1;
constexpr int32_t SETPOS_ADD = 4;
constexpr int32_t FETCH_NEXT = 1;
// A return code that prepins turns into no_data_status, and that duins accepts from the cursor's
// first fetch.
constexpr int32_t NO_DATA = 100;
// Operation value that sets aside the unused rows of a partly filled array while doins executes a
// flush.
constexpr uint16_t PARAM_IGNORE = 1;
// Preset before each execute: a row whose status the driver leaves alone
// was not reported, and is not counted as written.
constexpr uint16_t STATUS_UNREPORTED = 7;
// Byte budget of a guessed DB2 array: rows = 32768 / row width. A 72-byte row gives 455 rows, and
// a row wider than the budget gives 1.
constexpr int32_t GUESS_BYTES = 32768;
// C type the identity value is bound as: an 8-byte double written into stmt->identity_value.
constexpr int32_t C_DOUBLE = 8;
constexpr int32_t MACRO_SCOPE = 71;
constexpr char IDENTITY_QUERY[] = "SELECT IDENTITY_VAL_LOCAL() FROM SYSIBM.SYSDUMMY1";
constexpr char IDENTITY_MACRO[] = "SYSDB2_LAST_IDENTITY";

// The dataset entry if it was given, else the libname entry if it was given, else null. The
// libname's setting applies only where the dataset gave none.
const optentry* given_entry(const optentry* ds, const optentry* lib) {
    if (ds && ds->given) return ds;
    if (lib && lib->given) return lib;
    return nullptr;
}
// The dataset entry when it is present, else the libname entry without any test. Callers check
// present or given themselves.
const optentry* present_entry(const optentry* ds, const optentry* lib) {
    if (ds && ds->present) return ds;
    return lib;
}

// True only for IGNORE_READ_ONLY_COLUMNS=YES. A dataset entry that is present but not given hides
// the libname's entry, and the answer is then false.
bool read_only_skipped(const insert_call& c) {
    const optentry* e = present_entry(option_entry(c.dataset, DS_IGNORE_READ_ONLY_COLUMNS),
                                      option_entry(c.libname, LIB_IGNORE_READ_ONLY_COLUMNS));
    return e && e->given && option_is_word(e, "YES");
}

// Two pools are in play: the statement record and the plan come from the engine pool, while the
// column list, its arrays and the row buffer come from the context's own pool when it has one.
// Each free must use the pool its block came from.
host_pool* engine_pool(const insert_call& c) { return static_cast<host_pool*>(c.conn->vector->slot(SLOT_ENG_POOL)); }
host_pool* own_pool(const insert_call& c) { return c.ctx->pool ? c.ctx->pool : engine_pool(c); }

// Undoes set_up in any state of completion, since each piece is tested before it is released.
// Clearing insert_stmt at the end makes the next duins set the statement up again.
void free_insert_stmt(insert_call& c) {
    stmt_rec*& stmt = c.state->insert_stmt;
    if (!stmt) return;
    host_pool* own = own_pool(c);
    if (col_list* l = stmt->columns) {
        // Both status arrays are freed with array_bytes, the size set_up allocated them with (2
        // bytes per row).
        if (l->status_array) pool_free(own, l->status_array, l->array_bytes);
        if (l->operation_array) pool_free(own, l->operation_array, l->array_bytes);
        if (l->entries) pool_free(own, l->entries, -1, POOL_FREE_UNSIZED);
        pool_free(own, l, sizeof(col_list));
    }
    if (stmt->row_buffer) pool_free(own, stmt->row_buffer, stmt->row_buffer_size);
    free_insert_plan(c.ctx);
    bulk_copy_free_hints(c, stmt);
    // Both handles are dropped with a throwaway diagnostic record, so a failed drop does not
    // overwrite c.diag, which may still hold the failure that led here.
    for (void** h : {&stmt->hstmt, &stmt->identity_hstmt}) {
        if (!*h) continue;
        diag_record quiet{};
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, *h, FREE_DROP, c.ctx->statement_number, &quiet);
        *h = nullptr;
    }
    c.conn->vector->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&stmt->sql);
    pool_free(engine_pool(c), stmt, sizeof(stmt_rec));
    stmt = nullptr;
}

// The ODBC failure as a status: DRAVELLO's own when it gives one, else
// `status` with the message as its substitution text.
int32_t odbc_failure(insert_call& c, int32_t status) {
    // A nonzero status from report() wins; otherwise the ODBC message becomes the substitution
    // text of the caller's status.
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    return status;
}

// Points the driver at the row buffer and the status arrays. The cursor sets 4 attributes (row
// width, rowset size, row statuses into status_array, rows fetched into rows_processed).
// Parameters set 5 (width, paramset size, operation_array, status_array, rows processed). A width
// of 0 means bound by column.
int32_t setinsertbuff(insert_call& c, stmt_rec* stmt, int32_t rows, int32_t width) {
    c.trace("%s: Enter setinsertbuff, table is %.*s, numrows = %d, statement %d, connection %d", "SQLSRV",
            static_cast<int>(c.ctx->table_name_length), c.ctx->table_name ? c.ctx->table_name : "", rows,
            c.ctx->statement_number, c.conn->connection_number);
    col_list* l = stmt->columns;
    const bool cursor = c.cursor();
    const int32_t attrs[5] = {cursor ? ATTR_ROW_BIND_TYPE : ATTR_PARAM_BIND_TYPE,
                              cursor ? ATTR_ROW_ARRAY_SIZE : ATTR_PARAMSET_SIZE,
                              cursor ? ATTR_ROW_STATUS_PTR : ATTR_PARAM_OPERATION_PTR,
                              cursor ? ATTR_ROWS_FETCHED_PTR : ATTR_PARAM_STATUS_PTR, ATTR_PARAMS_PROCESSED_PTR};
    const intptr_t values[5] = {width, rows,
                                cursor ? reinterpret_cast<intptr_t>(l->status_array)
                                       : reinterpret_cast<intptr_t>(l->operation_array),
                                cursor ? reinterpret_cast<intptr_t>(&l->rows_processed)
                                       : reinterpret_cast<intptr_t>(l->status_array),
                                reinterpret_cast<intptr_t>(&l->rows_processed)};
    int32_t rc = 0;
    // The loop stops at the first attribute the driver refuses. The int16_t cast keeps the 16-bit
    // return code's sign, so -1 stays -1.
    for (int i = 0; i < (cursor ? 4 : 5) && odbc_ok(rc); ++i)
        rc = static_cast<int16_t>(c.set_stmt_attr(stmt->hstmt, attrs[i], values[i]));
    // Only a multi-row request that succeeds sets STATE_INSERT_ARRAY, which flushinsbuf needs
    // before it flushes. If the driver refuses the array, array_rows drops to 1 and the attributes
    // are set again for a single row; the result of that retry is returned.
    if (rows > 1) {
        if (odbc_ok(rc)) {
            c.state->flags |= STATE_INSERT_ARRAY;
            l->array_rows = rows;
        } else {
            l->array_rows = 1;
            rc = setinsertbuff(c, stmt, 1, width);
        }
    }
    c.trace("%s: Exit setinsertbuff, rc = 0x%.8x", "SQLSRV", rc_word(rc));
    return rc;
}

// Allocates the handle only once and keeps it across re-prepares. A cursor open executes its
// SELECT at once and sets STATE_CURSOR_NEEDS_FETCH, so duins fetches once before the first SETPOS
// add. On success CONN_PREPARE_INSERT_AGAIN is cleared; callers accept 0 and 1.
int32_t prepins(insert_call& c, stmt_rec* stmt) {
    c.trace_entry("prepins");
    const bool cursor = c.cursor();
    int32_t rc = 0;
    if (!stmt->hstmt) {
        rc = static_cast<int16_t>(
            odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &stmt->hstmt, -1, &c.diag));
        if (odbc_ok(rc) && cursor) {
            // Default cursor type 2 for SQL Server and 1 otherwise. CURSOR_TYPE=DYNAMIC gives 2
            // and STATIC gives 3.
            intptr_t type = (c.dbms_type() & DBMS_SQLSERVER) ? 2 : 1;
            const optentry* e =
                present_entry(option_entry(c.dataset, DS_CURSOR_TYPE), option_entry(c.libname, LIB_CURSOR_TYPE));
            if (e && e->present && option_is_word(e, "DYNAMIC")) type = 2;
            else if (e && e->present && option_is_word(e, "STATIC")) type = 3;
            rc = static_cast<int16_t>(c.set_stmt_attr(stmt->hstmt, ATTR_CURSOR_TYPE, type));
            if (odbc_ok(rc)) rc = static_cast<int16_t>(c.set_stmt_attr(stmt->hstmt, ATTR_CONCURRENCY, 2));
        }
    }
    // Runs on every cursor prepins, including a re-prepare, so the previous execute's cursor is
    // closed before the SELECT is prepared and executed again.
    if (odbc_ok(rc) && cursor)
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, stmt->hstmt, FREE_CLOSE, c.ctx->statement_number,
                                        &c.diag);
    if (odbc_ok(rc))
        rc = static_cast<int16_t>(odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, stmt->hstmt, stmt->sql.text,
                                                              stmt->sql.length, &c.diag));
    if (odbc_ok(rc) && cursor) {
        rc = static_cast<int16_t>(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, stmt->hstmt, &c.diag));
        if (odbc_ok(rc)) c.state->flags |= STATE_CURSOR_NEEDS_FETCH;
    }
    if (odbc_ok(rc)) {
        c.record->flags &= ~CONN_PREPARE_INSERT_AGAIN;
        c.trace("%s: Exit prepins, rc = 0x%.8x", "SQLSRV", rc_word(rc));
        return rc;
    }
    int32_t status;
    // NO_DATA keeps its own status, with native_error set to it. Any other failure goes through
    // odbc_failure as DBU_PREPARE_FAILED.
    if (rc == NO_DATA) {
        c.ctx->error.native_error = NO_DATA;
        status = no_data_status();
    } else {
        status = odbc_failure(c, DBU_PREPARE_FAILED);
    }
    // The failed handle is dropped and cleared, so a later prepins allocates a new one and
    // free_insert_stmt finds nothing left to drop.
    if (stmt->hstmt) {
        diag_record quiet{};
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, stmt->hstmt, FREE_DROP, c.ctx->statement_number,
                                        &quiet);
        stmt->hstmt = nullptr;
    }
    c.trace("%s: Exit prepins, rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}

// The statement text: INSERT INTO t ( a, b )  VALUES( ?, ? ), with
// `groups` groups of markers, or the insert cursor's SELECT a, b FROM t.
}  // namespace

// Writes into stmt->sql, the text that prepins prepares. With bound columns a and b and groups=2,
// the VALUES part holds two parenthesised groups of two markers, separated by a comma. It returns
// HOST_EBADARG when the vector lacks its keywords or engine data.
int32_t write_insert_statement(insert_call& c, stmt_rec* stmt, int32_t groups) {
    dbms_vector* v = c.conn->vector;
    const eng_keyword_pieces* kw = eng_keywords(v);
    const auto* engine = static_cast<const engine_ctx*>(v->slot(SLOT_ENG_PRIVATE));
    if (!kw || !engine) return HOST_EBADARG;
    const int32_t size = v->word32(8 * static_cast<size_t>(SLOT_ENG_SQLBUF_DEFAULT_SIZE));
    int32_t rc = v->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(engine_pool(c), &stmt->sql, size);
    if (rc == 0) rc = v->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&stmt->sql);
    const sql_writer w{&stmt->sql, v->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    const bool cursor = c.cursor();
    // Names that came from the host's columns are appended without quoting; all others are quoted.
    const uint32_t mode = (c.state->out_flags & OUT_FROM_HOST_COLUMNS) ? NAME_COLUMN : (NAME_COLUMN | NAME_QUOTE);
    // Appends only the bound columns, in table order. This is the same order and count as
    // bound_column_count and list->entries, so each marker lines up with its binding.
    const auto names = [&]() {
        int32_t r = 0;
        bool first = true;
        const table_desc* table = c.ctx->table;
        for (int32_t i = 0; r == 0 && i < table->visible_count; ++i) {
            const table_column& t = table->columns[i];
            const column_record* cr = record_of(t);
            if (!column_is_bound(c, t)) {
                if (cr && host_trace_on(c.hv, TRACE_STATEMENT_LOG))
                    host_call<svc::trace_printf>(
                        c.hv, "%s: WARNING - Skipping column %.*s due to the setting of IGNORE_READ_ONLY_COLUMNS=YES.",
                        "SQLSRV", static_cast<int>(cr->name.length), cr->name.text);
                continue;
            }
            // The comma goes before every name except the first one written, so a skipped leading
            // column leaves no stray comma.
            if (!first) r = w.put(kw->comma);
            first = false;
            if (r == 0)
                r = dbms_name_append(c.conn, c.libname, c.dataset, cr->name.text, cr->name.length, mode, &stmt->sql,
                                     c.ctx->open_flags);
        }
        return r;
    };
    // The cursor form has no markers: its rows are added later through SQLSetPos on this SELECT's
    // rowset.
    if (cursor) {
        if (rc == 0) rc = w.put(kw->select);
        if (rc == 0) rc = w.put(kw->blank);
        if (rc == 0) rc = names();
        if (rc == 0) rc = w.put(kw->blank);
        if (rc == 0) rc = w.put(kw->from);
        if (rc == 0) rc = w.put(kw->blank);
        if (rc == 0) rc = append_qualified_name(c.ctx, &stmt->sql);
        return rc;
    }
    if (rc == 0) rc = w.put(kw->insert_into);
    if (rc == 0) rc = append_qualified_name(c.ctx, &stmt->sql);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->lparen);
    if (rc == 0) rc = names();
    if (rc == 0) rc = w.put(kw->rparen);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->blank);
    if (rc == 0) rc = w.put(kw->values);
    // Each VALUES group carries one marker per bound column; groups > 1 only in the multi-row
    // form.
    const int32_t n = bound_column_count(c);
    for (int32_t g = 0; rc == 0 && g < groups; ++g) {
        if (g > 0) rc = w.put(kw->comma);
        if (rc == 0) rc = w.put(kw->lparen);
        for (int32_t i = 0; rc == 0 && i < n; ++i) {
            if (i > 0) rc = w.put(kw->comma);
            if (rc == 0) rc = w.put(engine->kw_param_marker);
        }
        if (rc == 0) rc = w.put(kw->rparen);
    }
    return rc;
}

namespace {

// SQL type codes that the shorter-length rule of check_created_table treats as text or binary.
bool text_or_binary(int type) {
    return type == -10 || type == -9 || type == -8 || type == -4 || type == -3 || type == -2 || type == -1 ||
           type == 1 || type == 12;
}
// The subset of those codes that has_bound_binary and rebind_binary treat as binary.
bool binary_type(int type) { return type == -4 || type == -3 || type == -2; }
bool character_kind(uint8_t kind) { return kind == HOST_KIND_CHAR || kind == HOST_KIND_VARYING; }

// The table this open has just created, opened a second time and
// described: each column record takes over the type (and its size) the DBMS
// actually gave the column, so the values are bound as it stores them.
int32_t check_created_table(insert_call& c) {
    // The fresh context copies the open's flags, options, connection and names, then is prepared,
    // run through the slot operation and described. Columns are matched by position, up to the
    // shorter column count. The context is closed, released and freed whatever happened, and the
    // first nonzero of the work, the close and the release is returned. STATE_CHECK_CREATED is
    // cleared only on full success, so a failure repeats the check on the next row.
    stmt_ctx* ctx = c.ctx;
    dbms_vector* v = c.conn->vector;
    const bool take_shorter = dravello_is(dravello_entry_at(c.dataset, DVD_TAKE_SHORTER), "YES");
    stmt_ctx* fresh = nullptr;
    int32_t rc = v->op<eng_ctx_new_fn>(SLOT_ENG_CTX_NEW)(&fresh, v, own_pool(c));
    if (rc != 0) return rc;
    fresh->flags = ctx->flags;
    fresh->dataset_opts = ctx->dataset_opts;
    fresh->conn = ctx->conn;
    fresh->second_flags = ctx->second_flags;
    fresh->table_name = ctx->table_name;
    fresh->table_name_length = ctx->table_name_length;
    fresh->dbms_table_name = ctx->dbms_table_name;
    fresh->dbms_table_name_length = ctx->dbms_table_name_length;
    rc = v->op<eng_ctx_op_fn>(SLOT_ENG_CTX_PREPARE)(fresh);
    if (rc == 0) rc = v->op<int32_t (*)(stmt_ctx*)>(SLOT_DUBLDSEL_OP)(fresh);
    if (rc == 0) rc = v->op<eng_ctx_describe_fn>(SLOT_ENG_CTX_DESCRIBE)(fresh, 11);
    const table_desc* made = fresh->table;
    // n is 0 when any step failed or no table was described, so the loop then changes nothing.
    const int32_t n = rc == 0 && made ? std::min(made->visible_count, ctx->table->visible_count) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const table_column& nt = made->columns[i];
        table_column& ot = ctx->table->columns[i];
        const column_record* nr = record_of(nt);
        column_record* orec = record_of(ot);
        if (!nr || !orec) continue;
        // When the DBMS's type differs, the declared type follows it. Size and decimals follow
        // too, unless both sides are character kinds, where the host's own length stands.
        if (nr->sql_type != orec->sql_type) {
            orec->declared_sql_type = nr->sql_type;
            if (!(character_kind(nt.host_kind) && character_kind(ot.host_kind))) {
                orec->declared_column_size = static_cast<int32_t>(nr->desc.column_size);
                orec->declared_decimals = nr->desc.decimal_digits;
            }
        }
        // With TAKE_SHORTER=YES and both types text or binary, a shorter DBMS length replaces the
        // host's. For example, a host length of 200 and a DBMS length of 50 bind 50; a longer DBMS
        // length changes nothing.
        const int64_t own_length = ot.host_kind == HOST_KIND_VARYING ? ot.varying_max_length : ot.value_length;
        if (take_shorter && text_or_binary(nr->sql_type) && text_or_binary(orec->sql_type) && nr->host_length < own_length)
            orec->host_length = nr->host_length;
        // For the three type codes tested here, a column size that differs from the octet length
        // becomes the declared size, whatever the rule above decided.
        if ((nr->sql_type == -10 || nr->sql_type == -9 || nr->sql_type == -8) &&
            static_cast<int64_t>(nr->desc.column_size) != nr->desc.octet_length)
            orec->declared_column_size = static_cast<int32_t>(nr->desc.column_size);
    }
    // Close and release run even after a failure. The free's own status is ignored.
    const int32_t closed = v->op<eng_ctx_op_fn>(SLOT_ENG_CTX_CLOSE)(fresh);
    const int32_t released = v->op<eng_ctx_op_fn>(SLOT_ENG_CTX_RELEASE)(fresh);
    (void)v->op<eng_ctx_op_fn>(SLOT_ENG_CTX_FREE)(fresh);
    if (rc == 0) rc = closed;
    if (rc == 0) rc = released;
    if (rc == 0) c.state->flags &= ~STATE_CHECK_CREATED;
    return rc;
}

// FETCH_IDENTITY=YES with one row per array on the DB2 family: the query
// of the last identity value, its result bound to identity_value, and the
// task's macro table that receives it after each execute.
int32_t set_up_identity(insert_call& c, stmt_rec* stmt) {
    // Allocates, prepares and binds column 1 as an 8-byte double. identity_value is zeroed before
    // the bind. On failure the handle stays in identity_hstmt, where free_insert_stmt drops it,
    // and doins calls fetch_identity only while that handle is set.
    int32_t rc = static_cast<int16_t>(odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc,
                                                                         &stmt->identity_hstmt, -1, &c.diag));
    if (odbc_ok(rc))
        rc = static_cast<int16_t>(odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, stmt->identity_hstmt,
                                                              IDENTITY_QUERY,
                                                              static_cast<int32_t>(sizeof IDENTITY_QUERY - 1), &c.diag));
    stmt->identity_value = 0;
    if (odbc_ok(rc))
        rc = static_cast<int16_t>(odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, stmt->identity_hstmt, 1, C_DOUBLE,
                                                           &stmt->identity_value, static_cast<int64_t>(8),
                                                           static_cast<int64_t*>(nullptr), &c.diag));
    // A failed set-up speaks through the error service like every other
    // ODBC failure, never as a bare ODBC return code.
    if (!odbc_ok(rc)) return odbc_failure(c, DBU_PREPARE_FAILED);
    // The task's symbol table is opened once here; fetch_identity writes the macro into it after
    // each execute.
    stmt->identity_symtab = host_call<svc::symtab_open>(c.hv, c.hv->task);
    return 0;
}

// After each execute: SYSDB2_LAST_IDENTITY takes the last identity value,
// 0 when the query fails. Its outcome changes nothing else.
void fetch_identity(insert_call& c, stmt_rec* stmt) {
    // Uses a throwaway record, so a failed identity query cannot replace the insert's diagnostics.
    // The value stays 0 unless both the execute and the fetch succeed, and the cursor is closed
    // only after a successful fetch so the next execute can run.
    diag_record quiet{};
    double value = 0;
    int32_t rc = static_cast<int16_t>(
        odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, stmt->identity_hstmt, &quiet));
    if (odbc_ok(rc)) rc = static_cast<int16_t>(odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, c.ctx, stmt->identity_hstmt, &quiet));
    if (odbc_ok(rc)) {
        value = stmt->identity_value;
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, stmt->identity_hstmt, FREE_CLOSE,
                                        c.ctx->statement_number, &quiet);
    }
    (void)host_call<svc::macro_set_num>(c.hv, stmt->identity_symtab, IDENTITY_MACRO,
                                        static_cast<int32_t>(sizeof IDENTITY_MACRO - 1), value, MACRO_SCOPE, nullptr);
}

// Any bound column of a binary type. With keeps_first_binary_length this forces one row per
// execute and INSERT_REBIND_BINARY.
bool has_bound_binary(const insert_call& c) {
    const table_desc* table = c.ctx->table;
    for (int32_t i = 0; i < table->visible_count; ++i) {
        const table_column& t = table->columns[i];
        if (column_is_bound(c, t) && binary_type(record_of(t)->sql_type)) return true;
    }
    return false;
}

// Any bound timestamp column. With writes_datetimes_to_the_minute this turns the insert cursor
// off.
bool has_bound_timestamp(const insert_call& c) {
    const table_desc* table = c.ctx->table;
    for (int32_t i = 0; i < table->visible_count; ++i) {
        const table_column& t = table->columns[i];
        if (column_is_bound(c, t) && record_of(t)->sql_type == sqlt::TIMESTAMP) return true;
    }
    return false;
}

// Binds the binary parameters again, so the driver takes this row's lengths.
int32_t rebind_binary(insert_call& c, stmt_rec* stmt) {
    // Numbers the bound columns exactly as set_up did, counting every bound column and not just
    // binary ones, so each entry index and parameter number match the first bindings. Only row 0's
    // indicator is used, since such an open has one row per array.
    const table_desc* table = c.ctx->table;
    int32_t number = 0;
    for (int32_t i = 0; i < table->visible_count; ++i) {
        const table_column& t = table->columns[i];
        if (!column_is_bound(c, t)) continue;
        // number is advanced before the bind, so parameters count from 1 while entries count from
        // 0.
        col_desc& d = stmt->columns->entries[number++];
        column_record& r = *record_of(t);
        if (!binary_type(r.sql_type)) continue;
        const int32_t rc = bind_insert_column(c, stmt, t, r, d, number, indicator_of(stmt, d, number, 0));
        if (rc != 0) return rc;
    }
    return 0;
}

// The first row of an ODBC-based insert: the statement, the row array and
// the bindings. *warn is set when the row array was refused.
int32_t set_up(insert_call& c, bool* warn) {
    stmt_ctx* ctx = c.ctx;
    // Steps run in order: rows per array, cursor or parameters, the record and statement text, the
    // row layout, prepare, the buffers, then the bindings. Each failure returns at once, and duins
    // frees what was built.
    const bool bulk_copy = (c.record->flags & CONN_BULK_COPY) != 0;
    // Rows per array.
    int32_t rows = 1;
    const optentry* buff = given_entry(option_entry(c.dataset, DS_INSERTBUFF), option_entry(c.libname, LIB_INSERTBUFF));
    if (buff) (void)option_integer(buff, &rows);
    // A missing, unreadable or non-positive INSERTBUFF gives one row.
    if (rows < 1) rows = 1;
    const optentry* max_ds = dravello_entry_at(c.dataset, DVD_INSERT_ROWS_MAX);
    const optentry* max = given_entry(max_ds, dravello_entry_at(c.libname, DVL_INSERT_ROWS_MAX));
    int32_t bound = 0;
    if (max) (void)option_integer(max, &bound);
    if (bound > 0 && bound < rows) rows = bound;
    bool guess = false;
    int32_t guess_bound = 0;
    // DB2 with neither INSERTBUFF nor a positive cap, where the insert cursor is allowed, guesses
    // the array from the row width. A given dataset cap is read as a bound on that guess.
    if ((c.dbms_type() & DBMS_DB2) && !buff && bound <= 0 && !(c.record->flags & CONN_NEVER_INSERT_CURSOR)) {
        guess = true;
        if (max_ds && max_ds->given) (void)option_integer(max_ds, &guess_bound);
    }

    // Parameter arrays or the insert cursor.
    c.record->flags &= ~CONN_INSERT_CURSOR;
    const optentry* isql = present_entry(option_entry(c.dataset, DS_INSERT_SQL), option_entry(c.libname, LIB_INSERT_SQL));
    if (isql && isql->given && option_is_word(isql, "NO")) {
        if ((c.info && c.info->odbc_version >= 3) || rows <= 1) c.record->flags |= CONN_INSERT_CURSOR;
        else host_call<svc::put_msg>(c.hv, 591, 79);
    } else if (!(isql && isql->given) && (c.dbms_type() & DBMS_ACCESS)) {
        c.record->flags |= CONN_INSERT_CURSOR;
    }
    // A bulk-copy open never reaches here: duins sends its rows through the copy.
    if (bulk_copy) return DBU_LOADER_COLUMNS;
    // These rules run after the options, so they override an INSERT_SQL=NO. hold_autocommit is
    // called only for a cursor that survives all of them.
    if (c.record->flags & CONN_NEVER_INSERT_CURSOR) c.record->flags &= ~CONN_INSERT_CURSOR;
    // A driver whose cursor insert is unsafe takes the rows as the INSERT's
    // parameters: the same values, as the plain write sends them.
    if (driver_has(c.info, driver_fact::cursor_insert_unsafe)) c.record->flags &= ~CONN_INSERT_CURSOR;
    // A driver whose insert cursor keeps a datetime only to the minute gets
    // the rows of such a table through INSERT, which keeps it whole.
    if (c.cursor() && driver_has(c.info, driver_fact::writes_datetimes_to_the_minute) && has_bound_timestamp(c)) {
        c.record->flags &= ~CONN_INSERT_CURSOR;
        c.trace("%s: INSERT_SQL=YES: the driver's insert cursor keeps a datetime only to the minute", "SQLSRV");
    }
    if (c.cursor()) hold_autocommit(c);
    // A driver that keeps a re-executed binary parameter's first length
    // gets one row per execute, its binary parameters bound again before
    // each: no array of such a table would keep its lengths.
    const bool rebind = has_bound_binary(c) && driver_has(c.info, driver_fact::keeps_first_binary_length);
    // The one-row rule cancels both an INSERTBUFF setting and a DB2 guess.
    if (rebind) {
        if (rows > 1 || guess)
            c.trace("%s: INSERTBUFF = 1: the driver keeps the first length of a binary parameter", "SQLSRV");
        rows = 1;
        guess = false;
    }

    // The statement record and its column list.
    auto* stmt = static_cast<stmt_rec*>(pool_alloc(engine_pool(c), sizeof(stmt_rec), POOL_ZERO));
    if (!stmt) return X_ENOMEM;
    c.state->insert_stmt = stmt;
    if (rebind) stmt->flags |= INSERT_REBIND_BINARY;
    const int32_t count = bound_column_count(c);
    // An array goes in the form its driver executes whole.
    int32_t groups = 1;
    // Only parameter arrays of fixed size choose a driver form. Bound by column, it is one execute
    // over the array. Row by row, it uses VALUES groups, capped so the statement stays under the
    // driver's parameter limit. For example, 100 rows, 30 columns and a limit of 2100 give 70
    // groups; more columns than the limit give 1.
    if (rows > 1 && !guess && !c.cursor()) {
        if (driver_has(c.info, driver_fact::runs_arrays_whole_by_column)) {
            stmt->flags |= INSERT_BY_COLUMN;
        } else if (driver_has(c.info, driver_fact::runs_arrays_row_by_row)) {
            stmt->flags |= INSERT_MULTI_ROW;
            groups = rows;
            const int32_t limit = driver_parameter_limit(c.info);
            if (limit > 0 && count > 0 && groups > limit / count) groups = std::max(limit / count, 1);
            stmt->array_rows = static_cast<uint32_t>(groups);
        }
    }
    const bool by_column = (stmt->flags & INSERT_BY_COLUMN) != 0;
    host_pool* own = own_pool(c);
    auto* list = static_cast<col_list*>(pool_alloc(own, sizeof(col_list), POOL_ZERO));
    if (!list) {
        c.trace("%s: Exit duins, rc = X_ENOMEM", "SQLSRV");
        return X_ENOMEM;
    }
    stmt->columns = list;
    list->array_rows = 1;
    // At least one entry is allocated, so an open with no bound columns still has a valid list.
    list->entries = static_cast<col_desc*>(pool_alloc(own, static_cast<int64_t>(sizeof(col_desc)) * (count ? count : 1), POOL_ZERO));
    if (!list->entries) return X_ENOMEM;
    list->count = count;

    // The statement is written while list->array_rows is 1; the real row count is stored only
    // afterwards.
    int32_t rc = write_insert_statement(c, stmt, groups);
    if (rc != 0) return rc;
    list->array_rows = rows;

    // Row layout, after every rule that sets a column's length: the bind
    // below writes each value into the slot measured here.
    c.many_rows = rows > 1 || c.cursor() || guess;
    const table_desc* table = ctx->table;
    int64_t value_bytes = 0;
    // Each bound column's slot is rounded up to 8 bytes. take_guid_without_braces runs before the
    // slot is measured.
    for (int32_t i = 0; i < table->visible_count; ++i) {
        const table_column& t = table->columns[i];
        if (!column_is_bound(c, t)) continue;
        take_guid_without_braces(c, *record_of(t));
        value_bytes += (slot_length(c, t, *record_of(t)) + 7) / 8 * 8;
    }
    int64_t width = value_bytes;
    stmt->indicator_offset = -1;
    // For example, slots of 10, 4 and 20 give 16+8+24 = 48 value bytes; the indicators start at
    // 48, rounded to 4, and the row width is 48 + 8*3 = 72.
    if (c.many_rows) {
        stmt->indicator_offset = static_cast<int32_t>((value_bytes + 3) / 4 * 4);
        width = stmt->indicator_offset + 8 * static_cast<int64_t>(count);
    }
    // The width is at least 8, so neither the guess nor the buffer can work with zero.
    if (width <= 0) width = 8;
    if (guess) {
        rows = width <= GUESS_BYTES ? static_cast<int32_t>(GUESS_BYTES / width) : 1;
        if (guess_bound > 0 && guess_bound < rows) rows = guess_bound;
        list->array_rows = rows;
        c.trace("%s: Autoguess INSERTBUFF = %d", "SQLSRV", rows);
    }
    rc = prepins(c, stmt);
    // 1, success with information, counts as a successful prepare.
    if (rc != 0 && rc != 1) return rc;
    rc = 0;
    // The identity query is set up only for one row per array, so the value it returns belongs to
    // the single row just inserted.
    if ((c.dbms_type() & DBMS_DB2) && list->array_rows <= 1) {
        const optentry* identity =
            given_entry(option_entry(c.dataset, DS_FETCH_IDENTITY), option_entry(c.libname, LIB_FETCH_IDENTITY));
        if (identity && option_is_word(identity, "YES")) rc = set_up_identity(c, stmt);
        if (rc != 0) return rc;
    }

    // The row array and the two status arrays. Bound by column, each
    // column's values lie together, then each column's length words.
    list->array_bytes = 2 * static_cast<int64_t>(list->array_rows);
    stmt->row_buffer_size = static_cast<int32_t>(width * list->array_rows);
    if (by_column) {
        const int64_t values = value_bytes * list->array_rows;
        stmt->indicator_offset = static_cast<int32_t>(values);
        stmt->row_buffer_size = static_cast<int32_t>(values + 8 * static_cast<int64_t>(count) * list->array_rows);
        if (stmt->row_buffer_size <= 0) stmt->row_buffer_size = 8;
        width = 0;  // SQL_PARAM_BIND_BY_COLUMN
    }
    stmt->row_buffer = pool_alloc(own, stmt->row_buffer_size, POOL_ZERO);
    list->operation_array = static_cast<uint16_t*>(pool_alloc(own, list->array_bytes, POOL_ZERO));
    list->status_array = static_cast<uint16_t*>(pool_alloc(own, list->array_bytes, POOL_ZERO));
    if (!stmt->row_buffer || !list->operation_array || !list->status_array) return X_ENOMEM;
    list->rows_buffered = 0;
    list->row_width = static_cast<int32_t>(width);
    // Rows in VALUES groups are one statement's parameters: no parameter array.
    if (stmt->flags & INSERT_MULTI_ROW) c.state->flags |= STATE_INSERT_ARRAY;
    else if (list->array_rows > 1 && setinsertbuff(c, stmt, list->array_rows, list->row_width) != 0) *warn = true;

    // The conversion plan, one entry per bound column.
    const int64_t plan_bytes =
        static_cast<int64_t>(sizeof(insert_plan)) + static_cast<int64_t>(sizeof(insert_plan_column)) * count;
    // The plan's column entries follow its header in the same block. INSERT_PLANNED tells
    // free_insert_plan there is something to free, and skip_read_only is kept so later rows and
    // the flush reuse this open's answer.
    auto* plan = static_cast<insert_plan*>(pool_alloc(engine_pool(c), plan_bytes, POOL_ZERO));
    if (!plan) return X_ENOMEM;
    stmt->aux_buffer = plan;
    stmt->aux_buffer_size = static_cast<int32_t>(plan_bytes);
    stmt->flags |= INSERT_PLANNED;
    plan->columns = reinterpret_cast<insert_plan_column*>(plan + 1);
    plan->skip_read_only = c.skip_read_only;

    // Bindings: every column at its slot in row 0, numbers of a one-row
    // array in place in the host row.
    int64_t offset = 0;
    int32_t number = 0;
    for (int32_t i = 0; i < table->visible_count; ++i) {
        const table_column& t = table->columns[i];
        if (!column_is_bound(c, t)) continue;
        column_record& r = *record_of(t);
        col_desc& d = list->entries[number++];
        const int32_t slot = slot_length(c, t, r);
        if (slot > 0) {
            d.param_value = static_cast<char*>(stmt->row_buffer) + offset;
            // Bound by column, a value of a fixed-length C type follows the
            // last at that type's size, whatever the buffer length says.
            d.octet_length = slot;
            offset += by_column ? (static_cast<int64_t>(slot) * list->array_rows + 7) / 8 * 8 : (slot + 7) / 8 * 8;
        } else {
            d.param_value = t.value_pointer ? t.value_pointer : static_cast<char*>(ctx->host_row) + t.value_offset;
        }
        d.param_length = buffer_length(c, t, r);
        int64_t* indicator = indicator_of(stmt, d, number, 0);
        insert_bind bound{};
        rc = bind_insert_column(c, stmt, t, r, d, number, indicator, &bound);
        if (rc != 0) return rc;
        // One plan entry per bound column, holding its conversion and its binding, so plan->count
        // ends equal to count.
        plan->columns[plan->count] = plan_insert_column(c, t, r, d, number);
        plan->columns[plan->count++].bind = bound;
    }
    // The statement's other VALUES groups take the array's next rows, the
    // further statements the rest of the array.
    if (groups > 1) rc = bind_row_groups(c, stmt->hstmt, stmt, 0, 1, groups);
    if (rc == 0 && (stmt->flags & INSERT_MULTI_ROW)) rc = prepare_row_groups(c, stmt);
    return rc;
}

// Rows of the executed array the driver did not take: those past its
// processed count and every one whose status does not say it went in. The
// processed count includes the row that failed, so a row the driver left
// unreported inside it is not known to be written.
int32_t count_failed(const col_list* l, int32_t rows, int32_t rc, bool* bad) {
    // processed is min(rows_processed, rows). On rc 1 every row counts as reached. A row counts as
    // written only when it was reached and its status is 0 or 4; a reached row with a status
    // outside 0, 4, 6 and STATUS_UNREPORTED sets *bad. For example, 5 rows, 3 processed, rc -1 and
    // statuses 0,0,5,7,7 give failed = 3 and bad.
    int32_t failed = 0;
    const uint64_t processed = l->rows_processed < static_cast<uint64_t>(rows) ? l->rows_processed : rows;
    for (int32_t i = 0; i < rows; ++i) {
        const uint16_t s = l->status_array[i];
        const bool reached = static_cast<uint64_t>(i) < processed || rc == 1;
        const bool ok = reached && (s == 0 || s == 4);
        if (!ok) ++failed;
        if (reached && s != 0 && s != 4 && s != 6 && s != STATUS_UNREPORTED) *bad = true;
    }
    return failed;
}

// Each length word of the executed rows returns to its buffer length, as planned.
void reset_length_words(const stmt_rec* stmt, int32_t rows) {
    // Conversion writes each row's actual length into its length word. Setting every executed row
    // back to the planned full length starts the next array from the bound lengths.
    const insert_plan* plan = insert_plan_of(stmt);
    for (int32_t i = 0; plan && i < plan->count; ++i) {
        const insert_plan_column& p = plan->columns[i];
        for (int32_t row = 0; row < rows; ++row) *indicator_of(stmt, *p.desc, p.number, row) = p.full;
    }
}

// Counts one buffered row and returns 0 until the array is full; while flushing it counts nothing
// and executes what is buffered. A partial flush marks the unused rows as ignored and shrinks the
// array size to b_rows for that execute, then restores both. Every path that executes also resets
// the length words and rows_buffered.
int32_t doins(insert_call& c, stmt_rec* stmt) {
    c.trace_entry("doins");
    col_list* l = stmt->columns;
    const int32_t r_rows = l->array_rows;
    const bool flushing = (stmt->flags & INSERT_FLUSHING) != 0;
    if (!flushing) {
        ++l->rows_buffered;
        if (l->rows_buffered != r_rows) return 0;
    }
    const int32_t b_rows = l->rows_buffered;
    if (stmt->flags & INSERT_MULTI_ROW) {
        const int32_t rc = execute_row_groups(c, stmt, b_rows);
        reset_length_words(stmt, b_rows);
        l->rows_buffered = 0;
        c.trace("%s: Exit doins, rc = 0x%.8x", "SQLSRV", rc_word(rc));
        return rc;
    }
    const bool cursor = c.cursor();
    const int32_t size_attr = cursor ? ATTR_ROW_ARRAY_SIZE : ATTR_PARAMSET_SIZE;
    if (flushing && b_rows < r_rows) {
        for (int32_t i = b_rows; i < r_rows; ++i) l->operation_array[i] = PARAM_IGNORE;
        const int32_t rc = static_cast<int16_t>(c.set_stmt_attr(stmt->hstmt, size_attr, b_rows));
        if (!odbc_ok(rc)) {
            c.trace(cursor ? "%s: Exit doins (failed setting ROW_ARRAY_SIZE), rc = 0x%.8x"
                           : "%s: Exit doins (failed setting PARAMSET_SIZE), rc = 0x%.8x",
                    "SQLSRV", rc_word(rc));
            return rc;
        }
    }
    // Statuses are preset so that count_failed can tell rows the driver left untouched;
    // rows_processed is zeroed for the same reason.
    for (int32_t i = 0; i < r_rows; ++i) l->status_array[i] = STATUS_UNREPORTED;
    l->rows_processed = 0;

    // With one row SETPOS names row 1; with an array it names 0, the whole rowset.
    int32_t rc = cursor ? static_cast<int16_t>(odbc_call<ov_setpos_fn>(c.hv, OV_SQLSETPOS, c.ctx, stmt->hstmt,
                                                                        static_cast<uint64_t>(r_rows <= 1 ? 1 : 0),
                                                                        SETPOS_ADD, 0, &c.diag))
                        : static_cast<int16_t>(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, stmt->hstmt,
                                                                            &c.diag));
    // The restore runs whatever the execute returned. The attribute call writes into a cleared
    // record, and the execute's diagnostics are put back afterwards, so they are what the caller
    // reports.
    if (flushing && b_rows < r_rows) {
        for (int32_t i = 0; i < r_rows; ++i) l->operation_array[i] = 0;
        diag_record quiet{};
        diag_record kept = c.diag;
        c.diag = quiet;
        c.diag.msg_text = kept.msg_text;
        c.diag.msg_length = kept.msg_length;
        const int32_t back = static_cast<int16_t>(c.set_stmt_attr(stmt->hstmt, size_attr, r_rows));
        c.diag = kept;
        if (!odbc_ok(back)) {
            c.trace(cursor ? "%s: Exit doins (failed re-setting ROW_ARRAY_SIZE), rc = 0x%.8x"
                           : "%s: Exit doins (failed re-setting PARAMSET_SIZE), rc = 0x%.8x",
                    "SQLSRV", rc_word(back));
            l->rows_buffered = 0;
            return back;
        }
    }
    // Only array executes that did not return 0 are examined. A warning becomes -1 when any
    // reached row reports a failure status or the driver stopped early. All but one failed row are
    // added to failed_rows.
    if (r_rows > 1 && ((c.state->flags & STATE_INSERT_ARRAY) || cursor) && rc != 0) {
        bool bad = false;
        const int32_t failed = count_failed(l, b_rows, rc, &bad);
        // A driver that stops inside the array with only a warning (MariaDB
        // Connector/ODBC on a value it refuses) has not written the rest: a
        // failure, never a warning over lost rows.
        const bool stopped = failed > 0 && l->rows_processed < static_cast<uint64_t>(b_rows);
        if (rc == 1 && (bad || stopped)) rc = -1;
        if (failed > 1) c.ctx->failed_rows += failed - 1;
    }
    // The identity macro is refreshed after every execute, successful or not.
    if (stmt->identity_hstmt) fetch_identity(c, stmt);
    reset_length_words(stmt, b_rows);
    l->rows_buffered = 0;
    c.trace("%s: Exit doins, rc = 0x%.8x", "SQLSRV", rc_word(rc));
    return rc;
}

int32_t exit_duins(insert_call& c, int32_t status, bool mark) {
    // The failure mark is set only for negative statuses and only when the caller asks. Row
    // outcomes from execute_outcome pass false.
    if (status < 0 && mark) c.ctx->second_flags |= CTX2_FAILURE_MARK;
    if (status == 0) c.trace("%s: Exit duins, rc = SUCCESS", "SQLSRV");
    else if (status == DBU_NOINSBUF) c.trace("%s: Exit duins, rc = DBU_NOINSBUF as warning", "SQLSRV");
    else c.trace("%s: Exit duins, rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}

// A failed or informational execute as the status of the row.
int32_t execute_outcome(insert_call& c, int32_t rc) {
    // The driver's native error and SQLSTATE go into the context's error block. connection_lost is
    // tested only for failures, never for rc 1. A nonzero status from the vector's formatter wins;
    // otherwise rc 1 gives DBU_INSERT_WARNING with the message as parameter 1, and anything else
    // gives DBU_EXECUTE.
    dbms_error_block& block = c.ctx->error;
    block.native_error = c.diag.native_error;
    std::memcpy(block.sqlstate, c.diag.sqlstate, 6);
    block.kind = ERRKIND_ODBC;
    block.connection_lost = rc != 1 && connection_lost(c.hv, c.record ? c.record->hdbc : nullptr, c.diag.sqlstate);
    const int32_t formatted = c.conn->vector->op<eng_format_error_fn>(SLOT_ENG_FORMAT_ERROR)(c.conn->vector, &block);
    if (formatted != 0) return formatted;
    if (rc == 1) {
        host_call<svc::set_msg_params>(c.hv, 1, block.msg_text, block.msg_length + 1);
        return DBU_INSERT_WARNING;
    }
    c.message_as_param();
    return DBU_EXECUTE;
}

}  // namespace

int32_t duins(stmt_ctx* ctx, void* host_row) {
    insert_call c(ctx);
    c.trace_entry("duins");
    // Every later step reads the state, the connection record, the table and the row, so a missing
    // one refuses the call with HOST_EBADARG.
    if (!c.state || !c.record || !ctx->table || !host_row) return exit_duins(c, HOST_EBADARG, true);
    if (c.state->flags & STATE_CHECK_CREATED) {
        const int32_t rc = check_created_table(c);
        if (rc != 0) return exit_duins(c, rc, true);
    }
    // Options do not change within an open: the plan keeps what they said.
    const insert_plan* planned = insert_plan_of(c.state->insert_stmt);
    // Before the first set_up there is no plan, so the options are read directly.
    c.skip_read_only = planned ? planned->skip_read_only : read_only_skipped(c);
    if (c.record->flags & CONN_BULK_COPY) {
        bool mark = false;
        const int32_t rc = bulk_copy_insert(c, host_row, &mark);
        return exit_duins(c, rc, mark);
    }
    // The Azure Synapse bulk load and the Netezza load are chosen only while no insert statement
    // exists. Each then takes every row of the open itself.
    if (!c.state->insert_stmt && (c.dbms_type() & DBMS_AZURE_SYNAPSE_BIT) &&
        option_is_word(option_pick(c.dataset, DS_BULKLOAD, c.libname, LIB_BULKLOAD), "YES")) {
        const int32_t rc = azureSynapseBulkWriteRow(ctx, host_row);
        return exit_duins(c, rc, true);
    }
    if (!c.state->insert_stmt && (c.dbms_type() & DBMS_NETEZZA_BIT) &&
        option_is_word(option_entry(c.dataset, DS_BULKLOAD), "YES")) {
        const table_desc* t = ctx->table;
        // The Netezza loader refuses an open in which the host asked for only some of the columns.
        if (t->requested_count > 0 && t->requested_count != t->visible_count)
            return exit_duins(c, DBU_LOADER_COLUMNS, true);
        const int32_t rc = netezzaWriteRow(ctx, host_row);
        // EXT_VALUE_RANGE returns without the failure mark; every other status is marked.
        return exit_duins(c, rc, rc != EXT_VALUE_RANGE);
    }

    bool warn = false;
    if (!c.state->insert_stmt) {
        const int32_t rc = set_up(c, &warn);
        // A failed set-up frees the partial record, so the next row starts over.
        if (rc != 0) {
            free_insert_stmt(c);
            return exit_duins(c, rc, rc != DBU_LOADER_COLUMNS);
        }
    }
    stmt_rec* stmt = c.state->insert_stmt;
    col_list* l = stmt->columns;
    // set_up made indicator_offset non-negative exactly when it planned many rows, so this
    // restores its choice for later calls.
    c.many_rows = stmt->indicator_offset >= 0;

    if (c.record->flags & CONN_PREPARE_INSERT_AGAIN) {
        const int32_t rc = prepins(c, stmt);
        if (rc != 0 && rc != 1) {
            free_insert_stmt(c);
            return exit_duins(c, rc, true);
        }
    }
    // The flag is cleared first, so the fetch runs once per execute of the cursor's SELECT.
    // NO_DATA from an empty table is accepted.
    if (c.state->flags & STATE_CURSOR_NEEDS_FETCH) {
        c.state->flags &= ~STATE_CURSOR_NEEDS_FETCH;
        uint64_t fetched = 0;
        const int32_t rc = static_cast<int16_t>(odbc_call<ov_fetchscroll_fn>(
            c.hv, OV_SQLFETCHSCROLL, ctx, stmt->hstmt, FETCH_NEXT, static_cast<int64_t>(1), &fetched, l->status_array,
            &c.diag));
        if (!odbc_ok(rc) && rc != NO_DATA) return exit_duins(c, execute_outcome(c, rc), false);
    }

    const insert_plan* plan = insert_plan_of(stmt);
    // Each value is converted into array row rows_buffered, the slot that doins then counts. For
    // codes where refuses_row_only holds, only the row is refused and no failure mark is set.
    for (int32_t i = 0; plan && i < plan->count; ++i) {
        const int32_t rc =
            convert_insert_value(c, stmt, plan->columns[i], l->rows_buffered, static_cast<char*>(host_row));
        // A value outside its type refuses its row only, as the loaders do.
        if (rc != 0) return exit_duins(c, rc, !refuses_row_only(rc));
    }
    if (stmt->flags & INSERT_REBIND_BINARY) {
        const int32_t rc = rebind_binary(c, stmt);
        if (rc != 0) return exit_duins(c, rc, true);
    }
    const int32_t rc = doins(c, stmt);
    int32_t status = 0;
    // As unsigned, any negative rc and anything from 2 up reaches execute_outcome, as does 1; only
    // 0 falls through. warn is set only by the first row's set_up, so DBU_NOINSBUF is reported
    // once per open.
    if (rc == 1 || static_cast<uint32_t>(rc) >= 2) status = execute_outcome(c, rc);
    else if (warn) status = DBU_NOINSBUF;
    return exit_duins(c, status, false);
}

void free_insert_plan(stmt_ctx* ctx) {
    auto* state = static_cast<stmt_state*>(ctx->state);
    stmt_rec* stmt = state ? state->insert_stmt : nullptr;
    // A second call, or one before set_up planned, returns here because INSERT_PLANNED is cleared
    // at the end.
    if (!stmt || !(stmt->flags & INSERT_PLANNED)) return;
    // Rounding is reported before the plan that holds it is freed; the row groups go next, then
    // the plan block.
    report_insert_rounding(module_host(), insert_plan_of(stmt));
    insert_call c(ctx);
    free_row_groups(c, static_cast<insert_plan*>(stmt->aux_buffer));
    pool_free(static_cast<host_pool*>(ctx->conn->vector->slot(SLOT_ENG_POOL)), stmt->aux_buffer, stmt->aux_buffer_size);
    stmt->aux_buffer = nullptr;
    stmt->aux_buffer_size = 0;
    stmt->flags &= ~INSERT_PLANNED;
}

int32_t flushinsbuf(stmt_ctx* ctx) {
    auto* state = static_cast<stmt_state*>(ctx->state);
    // Returns 0 when nothing is pending: no array flag, no record or list, or no buffered rows.
    if (!state || !(state->flags & STATE_INSERT_ARRAY) || !state->insert_stmt || !state->insert_stmt->columns ||
        state->insert_stmt->columns->rows_buffered == 0)
        return 0;
    insert_call c(ctx);
    stmt_rec* stmt = state->insert_stmt;
    const insert_plan* plan = insert_plan_of(stmt);
    c.skip_read_only = plan ? plan->skip_read_only : read_only_skipped(c);
    c.many_rows = stmt->indicator_offset >= 0;
    // INSERT_FLUSHING makes doins execute the buffered rows without counting another, and shrink
    // the array to them. The flag is cleared again right after.
    stmt->flags |= INSERT_FLUSHING;
    int32_t status = doins(c, stmt);
    stmt->flags &= ~INSERT_FLUSHING;
    // 0 and 1 pass through. Otherwise a status from report() wins, else the message becomes the
    // parameter of DBU_FLUSH_FAILED, which the error hook may replace.
    if (status == 0 || status == 1) return status;
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    int32_t failed = DBU_FLUSH_FAILED;
    (void)c.conn->vector->op<eng_error_hook_fn>(SLOT_ENG_ERROR_HOOK)(ctx, &failed);
    return failed;
}
