// The string-length scan: on data sources whose described character
// lengths are not to be trusted, one SELECT MAX(length(c)), ... FROM the
// table measures the longest value of each such column.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/describe_flags.h"
#include "engine/query/result_describe.h"
#include "engine/query/result_describe_parts.h"
#include "host/module_globals.h"

namespace {

constexpr int16_t VARCHAR = 12, WVARCHAR = -9, BINARY = -2, VARBINARY = -3;
constexpr int32_t UTF8 = 20;
// A distinct code, not 0, lets scan_strings tell a scan that ran and wrote lengths from a skipped
// one (write_scan returns 0 with no columns) or a failed one (the ODBC return code).
constexpr int32_t SCAN_PERFORMED = 9999;
constexpr int32_t SCAN_BUFFER = 200;
constexpr int32_t C_DOUBLE = 8;  // SQL_C_DOUBLE
constexpr int32_t FREE_DROP = 1;
// A character count at or above this leaves the described octet length unchanged, and a byte
// product beyond INT32_MAX is capped to it.
constexpr int64_t LONGEST_VALUE = 32767;
constexpr int SLOT_DUQUALTBL = 552;
using duqualtbl_fn = int32_t (*)(stmt_ctx* ctx, sql_buffer* sql);

// find_length_function takes the first match, so the UTF8 rows must stay ahead of the -1 rows:
// under a UTF8 session character columns are measured in bytes, otherwise LENGTH counts
// characters, which run_scan multiplies by bytes per character.
constexpr length_function k_length_functions[] = {
    {VARCHAR, UTF8, DBMS_DREMIO, 0, "OCTET_LENGTH", "", true},
    {WVARCHAR, UTF8, DBMS_DREMIO, 0, "OCTET_LENGTH", "", true},
    {VARCHAR, -1, DBMS_DREMIO, 0, "LENGTH", "", false},
    {WVARCHAR, -1, DBMS_DREMIO, 0, "LENGTH", "", false},
    {BINARY, -1, DBMS_DREMIO, 0, "OCTET_LENGTH", "", true},
    {VARBINARY, -1, DBMS_DREMIO, 0, "OCTET_LENGTH", "", true},
};

// Gives 0 when there is no host or locale, so then only the -1 rows of the table can match.
int32_t session_encoding() {
    const host_vector* hv = module_host();
    return hv && hv->locale ? hv->locale->session_encoding : 0;
}

// The dataset option overrides the libname one only when present; any non-empty value other than
// the word NO turns the scan on.
bool scan_wanted(const describe_call& c) {
    if (c.conn->flags & CONN_FLAG_NO_LENGTH_SCAN) return false;
    if (c.ctx->second_flags & (CTX2_KEEP_READ_BUFFERS | CTX2_SKIP_LENGTH_SCAN)) return false;
    if (!c.ctx->table_name || c.ctx->table_name_length <= 0) return false;
    if (!(c.ctx->open_flags & OPEN_INPUT)) return false;
    const optentry* ds = option_entry(c.dataset, DS_SCAN_STRINGS);
    const optentry* chosen = ds && ds->present ? ds : option_entry(c.libname, LIB_SCAN_STRINGS);
    const char* text = nullptr;
    int32_t length = 0;
    return option_text(chosen, &text, &length) && length > 0 && !option_is_word(chosen, "NO");
}

// Under a UTF8 session the client's maximum counts only when the libname option was given, else 3;
// otherwise a positive client value, then the engine's character width, then 1. Example: UTF8
// session without the option, 100 characters give 300 octets.
int32_t bytes_per_character(const describe_call& c) {
    const optentry* given = option_entry(c.libname, LIB_DBCLIENT_MAX_BYTES);
    const int32_t client = c.record ? c.record->cl_max_bytes : 0;
    if (host_session_utf8(c.hv)) return given && given->given ? client : 3;
    if (client > 0) return client;
    const engine_ctx* engine = c.engine();
    return engine ? engine->session_char_width : 1;
}

// The fields start empty so that scan_strings can release whatever a failing step left behind.
struct scan_run {
    describe_call& c;
    sql_buffer sql{};
    void* hstmt = nullptr;
    double* values = nullptr;
    int64_t* indicators = nullptr;
    int32_t columns = 0;
};

// Appends the text of the scan statement; 0 columns leaves it empty.
int32_t write_scan(scan_run& run, const col_list* list) {
    conn_block* conn = run.c.conn;
    const auto append = conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND);
    int32_t rc = 0;
    // Columns without a length function are skipped, so result column k is the k-th column that
    // has one; run_scan walks the list with the same test to match them up.
    for (int32_t i = 0; rc == 0 && i < list->count; ++i) {
        const length_function* f = find_length_function(run.c.info, list->entries[i].sql_type);
        if (!f) continue;
        const char* head = run.columns == 0 ? "SELECT MAX(" : ", MAX(";
        rc = append(head, static_cast<int32_t>(std::strlen(head)), &run.sql);
        if (rc == 0) rc = append(f->name, static_cast<int32_t>(std::strlen(f->name)), &run.sql);
        if (rc == 0) rc = append("(", 1, &run.sql);
        if (rc == 0)
            rc = dbms_name_append(conn, run.c.libname, run.c.dataset, list->entries[i].name,
                                  list->entries[i].name_length, NAME_COLUMN, &run.sql, run.c.ctx->open_flags);
        if (rc == 0) rc = append(")", 1, &run.sql);
        if (rc == 0 && f->extra[0]) rc = append(f->extra, static_cast<int32_t>(std::strlen(f->extra)), &run.sql);
        if (rc == 0) rc = append(")", 1, &run.sql);
        ++run.columns;
    }
    // With no scannable column there is no FROM and no statement to run.
    if (rc != 0 || run.columns == 0) return rc;
    run.c.trace("%s: ScanStrings: scanning %d columns", "SQLSRV", run.columns);
    rc = append(" FROM ", 6, &run.sql);
    if (rc == 0) rc = conn->vector->op<duqualtbl_fn>(SLOT_DUQUALTBL)(run.c.ctx, &run.sql);
    return rc;
}

int32_t run_scan(scan_run& run, col_list* list) {
    describe_call& c = run.c;
    int32_t rc = odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &run.hstmt,
                                                   c.ctx->statement_number, &c.diag);
    if (!odbc_ok(rc)) return rc;
    rc = odbc_call<ov_sqlexecdirect_fn>(c.hv, OV_SQLEXECDIRECT, c.ctx, run.hstmt, run.sql.text, run.sql.length,
                                        nullptr, 0, &c.diag);
    if (!odbc_ok(rc)) return rc;
    // One double and one indicator per scanned column, bound as SQL_C_DOUBLE to result columns 1
    // through run.columns.
    run.values = static_cast<double*>(pool_alloc(c.ctx->pool, int64_t{run.columns} * 8, POOL_ZERO));
    run.indicators = static_cast<int64_t*>(pool_alloc(c.ctx->pool, int64_t{run.columns} * 8, POOL_ZERO));
    if (!run.values || !run.indicators) return X_ENOMEM;
    for (int32_t k = 0; k < run.columns; ++k) {
        rc = odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, run.hstmt, k + 1, C_DOUBLE, &run.values[k], int64_t{8},
                                      &run.indicators[k], &c.diag);
        if (!odbc_ok(rc)) return rc;
    }
    rc = odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, c.ctx, run.hstmt, &c.diag);
    if (!odbc_ok(rc)) return rc;

    const int64_t per_character = bytes_per_character(c);
    int32_t k = 0;
    for (int32_t i = 0; i < list->count; ++i) {
        col_desc& e = list->entries[i];
        const length_function* f = find_length_function(c.info, e.sql_type);
        if (!f) continue;
        // A NULL maximum (empty table, or all values NULL) counts as 0.
        const double fetched = run.indicators[k] < 0 ? 0.0 : run.values[k];
        ++k;
        // Values below 2, or beyond the int64 range, become 1. Example: OCTET_LENGTH 10 gives
        // octet_length 10; LENGTH 10 with 2 bytes per character gives 20.
        const int64_t v = fetched >= 2.0 && fetched < 9.2e18 ? static_cast<int64_t>(fetched) : 1;
        if (f->counts_bytes) {
            e.octet_length = v;
        } else if (v < LONGEST_VALUE && per_character > 0) {
            const int64_t product = v * per_character;
            e.octet_length = product > INT32_MAX ? LONGEST_VALUE : product;
        }
    }
    // Reached only after the fetch succeeded and the lengths were written into the list.
    return SCAN_PERFORMED;
}

}  // namespace

// A -1 row matches any session encoding; the data source's type must share a bit with the row's,
// and a null info matches nothing, so no column is scanned.
const length_function* find_length_function(const dbms_info* info, int32_t sql_type) {
    if (!info) return nullptr;
    const int32_t session = session_encoding();
    for (const length_function& f : k_length_functions)
        if (f.sql_type == sql_type && (f.session_encoding == -1 || f.session_encoding == session) &&
            (info->dbms_type & f.dbms_bits))
            return &f;
    return nullptr;
}

bool scan_strings(describe_call& c, col_list* list) {
    if (!c.record || !scan_wanted(c)) return false;
    scan_run run{c};
    dbms_vector* vector = c.conn->vector;
    int32_t rc = vector->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(c.ctx->pool, &run.sql, SCAN_BUFFER);
    if (rc == 0) rc = vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&run.sql);
    if (rc == 0) rc = write_scan(run, list);
    if (rc == 0 && run.columns > 0) rc = run_scan(run, list);

    // Cleanup runs on every path; the statement is dropped into a local diagnostic record, so a
    // failure's diagnostics in c.diag stay as they were.
    if (run.sql.text) vector->op<eng_sqlbuf_free_fn>(SLOT_ENG_SQLBUF_FREE)(&run.sql);
    if (run.hstmt) {
        diag_record quiet{};
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, run.hstmt, FREE_DROP, c.ctx->statement_number,
                                        &quiet);
    }
    // The sizes use run.columns, as the allocations in run_scan did.
    pool_free(c.ctx->pool, run.values, int64_t{run.columns} * 8);
    pool_free(c.ctx->pool, run.indicators, int64_t{run.columns} * 8);
    if (rc == SCAN_PERFORMED)
        c.trace("%s: Exit ScanStrings, rc = SCAN_PERFORMED", "SQLSRV");
    else
        c.trace("%s: Exit ScanStrings, rc = 0x%.8x", "SQLSRV", static_cast<uint64_t>(static_cast<uint32_t>(rc)));
    // False for both a skipped and a failed scan, so the described lengths stand.
    return rc == SCAN_PERFORMED;
}
