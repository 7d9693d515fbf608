// duoload: writes the CREATE TABLE of a new output table into the open's
// SQL buffer, runs it with autocommit on (or, where DDL is transactional,
// in the load's own transaction), commits and refuses bulk-load options
// that cannot apply.
#include "engine/query/output_create.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/column_record.h"
#include "engine/query/create_types.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/direct_exec.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/fraction_types.h"
#include "engine/query/output_columns.h"
#include "engine/query/sql_types.h"
#include "engine/query/tablespace_name.h"
#include "records/stmt_state.h"
#include "engine/query/table_manage.h"
#include "host/encodings.h"

namespace {

// Engine slot whose function runs after the CREATE whenever it failed or was not kept in the
// load's transaction.
constexpr int SLOT_DUFORC = 543;
using duforc_fn = int32_t (*)(stmt_ctx* ctx);
constexpr int32_t NAME_BYTES = 256;
constexpr int32_t ATTR_AUTOCOMMIT = 102;
constexpr int DVD_NO_PARTITION = 19;
constexpr int16_t TC_ALL = 2;                // SQL_TXN_CAPABLE: DDL and DML in transactions
constexpr uint32_t RECORD_BULK_COPY = 0x4;   // the connection writes through bulk copy

// Bundles the call, its SQL buffer, the keyword table and the engine context; each put appends
// through the engine's SQL-buffer append and returns its code, and callers test rc before each
// further put, so the first failure stops the text.
struct create_writer {
    settings_call& c;
    sql_buffer* sql;
    const eng_keyword_pieces* kw;
    const engine_ctx* engine;

    int32_t put(const char* text, int32_t length) const {
        return c.conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)(text, length, sql);
    }
    int32_t put(const eng_keyword& k) const { return put(k.text, k.length); }
    template <int N>
    int32_t put(const keyword_piece<N>& k) const { return put(k.text, k.length); }
    int32_t put(const std::string& s) const { return put(s.data(), static_cast<int32_t>(s.size())); }
    // Lets the engine insert its create options at one of the CREATE_OPTS_ positions.
    int32_t create_opts(int32_t position) const {
        return c.conn->vector->op<eng_append_create_opts_fn>(SLOT_ENG_APPEND_CREATE_OPTS)(c.ctx, sql, position);
    }
};

// The column's name in the DBMS encoding; DBU_NOTRANSCODE when it has no
// form there and the host does not let it stand.
int32_t dbms_name_of(const settings_call& c, const column_record& r, char* out, int32_t* length) {
    // Transcodes from the session encoding, or UTF-8 without a locale, into the DBMS encoding; out
    // must hold NAME_BYTES bytes.
    const int32_t session = c.hv->locale ? c.hv->locale->session_encoding : ENC_UTF8;
    const int32_t target = eng_dbms_encoding(c.conn->vector);
    *length = NAME_BYTES;
    int32_t detail = 0;
    const int32_t rc = host_call<svc::transcode>(c.hv, r.name.text, r.name.length, session, out, length, target, &detail);
    if (rc == 0) return 0;
    const bool let_stand = c.hv->locale && c.hv->locale->let_stand;
    // When the locale lets names stand, a failed transcode other than out-of-memory copies the raw
    // name, cut to NAME_BYTES.
    if (!let_stand || rc == X_ENOMEM) return DBU_NOTRANSCODE;
    const int32_t n = r.name.length < NAME_BYTES ? r.name.length : NAME_BYTES;
    std::memcpy(out, r.name.text, static_cast<size_t>(n));
    *length = n;
    return 0;
}


// A datetime column whose values carry more fraction digits than the
// created type holds: the data source stores them cut, so the host says so
// once for the column.
void warn_fractions_cut(const settings_call& c, const dbms_type_entry& type, const column_record& r,
                        const table_column& t) {
    if (r.sql_type != sqlt::TIMESTAMP || t.format_class != FORMAT_CLASS_DATETIME) return;
    // Carried digits are capped at HOST_DATETIME_DIGITS and held digits floored at 0; 6 carried
    // against 3 held puts one message with 6 and 3.
    const int32_t carried = std::min<int32_t>(t.format_decimals, HOST_DATETIME_DIGITS);
    const int32_t held = std::max<int32_t>(timestamp_digits_held(type, c.info), 0);
    if (carried <= held) return;
    constexpr int32_t MSG_SET_ODBC = 591, MSG_FRACTIONS_CUT = 89;
    const int32_t name_length = r.name.text && r.name.length > 0 ? r.name.length : 0;
    const std::string digits = std::to_string(carried), holds = std::to_string(held);
    host_call<svc::put_msg>(c.hv, MSG_SET_ODBC, MSG_FRACTIONS_CUT, name_length, name_length ? r.name.text : "",
                            static_cast<int32_t>(digits.size()), digits.c_str(), static_cast<int32_t>(holds.size()),
                            holds.c_str());
}

int32_t write_columns(const create_writer& w) {
    settings_call& c = w.c;
    stmt_ctx* ctx = c.ctx;
    const table_desc* table = ctx->table;
    // Records built from the host's columns by duoutcols are named without NAME_QUOTE; others add
    // it.
    const uint32_t mode = (c.state->out_flags & OUT_FROM_HOST_COLUMNS) ? NAME_COLUMN : (NAME_COLUMN | NAME_QUOTE);
    int32_t rc = 0;
    // Each column writes a comma before all but the first, its DBMS-encoded name, a blank, its
    // type and, when not nullable, NOT NULL; the loop ends at the first nonzero rc.
    for (int32_t i = 0; rc == 0 && i < table->visible_count; ++i) {
        const table_column& t = table->columns[i];
        auto* r = static_cast<column_record*>(t.column_record);
        if (!r) return HOST_EBADARG;
        if (i > 0) rc = w.put(w.kw->comma);
        char name[NAME_BYTES];
        int32_t length = 0;
        if (rc == 0) rc = dbms_name_of(c, *r, name, &length);
        if (rc == 0) rc = dbms_name_append(c.conn, c.libname, c.dataset, name, length, mode, w.sql, ctx->open_flags);
        if (rc == 0) rc = w.put(w.kw->blank);
        // A user-given type text replaces the chosen type; when choose_column_type finds none,
        // nothing follows the blank.
        if (rc == 0 && r->dbtype_text.text && r->dbtype_text.length > 0) {
            rc = w.put(r->dbtype_text.text, r->dbtype_text.length);
        } else if (rc == 0) {
            if (const dbms_type_entry* type = choose_column_type(*r, t, c.info)) {
                rc = w.put(column_type_text(*type, *r, t, c.info, eng_digit_chars(c.conn->vector), w.kw));
                if (rc == 0) warn_fractions_cut(c, *type, *r, t);
            }
        }
        if (rc == 0 && r->desc.nullable == 0) {
            rc = w.put(w.kw->blank);
            if (rc == 0) rc = w.put(w.kw->not_);
            if (rc == 0) rc = w.put(w.kw->null);
        }
    }
    return rc;
}

// Builds the statement in a fixed order, with the engine's create options at four points: the
// head, TABLE and the qualified name, the parenthesized columns, the temporary-table tail, the
// NEOVIEW partition clause and the IN tablespace.
int32_t write_create(const create_writer& w) {
    settings_call& c = w.c;
    const uint32_t type = c.dbms_type();
    const bool temp = (c.ctx->second_flags & CTX2_TEMPORARY_TABLE) != 0;
    int32_t rc = w.create_opts(CREATE_OPTS_BEFORE_CREATE);
    // A DB2 temporary table is declared with the declare and global-temporary keywords in place of
    // CREATE; Oracle adds global temporary after CREATE, and Teradata adds volatile.
    if (rc == 0 && temp && (type & DBMS_DB2)) {
        rc = w.put(w.engine->kw_declare);
        if (rc == 0) rc = w.put(w.engine->kw_global_temporary);
    } else if (rc == 0) {
        rc = w.put(w.kw->create);
        if (rc == 0 && temp && (type & DBMS_ORACLE)) rc = w.put(w.engine->kw_global_temporary);
        else if (rc == 0 && temp && (type & DBMS_TERADATA)) rc = w.put(w.engine->kw_volatile);
    }
    if (rc == 0) rc = w.create_opts(CREATE_OPTS_BEFORE_TABLE);
    if (rc == 0) rc = w.put(w.kw->table);
    if (rc == 0) rc = append_qualified_name(c.ctx, w.sql);
    if (rc == 0) rc = w.create_opts(CREATE_OPTS_AFTER_NAME);
    if (rc == 0) rc = w.put(w.kw->blank);
    if (rc == 0) rc = w.put(w.kw->lparen);
    if (rc == 0) rc = write_columns(w);
    if (rc == 0) rc = w.put(w.kw->rparen);
    // Temporary tables on these three add the on-commit-preserve keywords, and DB2 also adds not
    // logged.
    if (rc == 0 && temp && (type & (DBMS_DB2 | DBMS_ORACLE | DBMS_TERADATA))) {
        rc = w.put(w.kw->blank);
        if (rc == 0) rc = w.put(w.engine->kw_on_commit_preserve);
        if (rc == 0 && (type & DBMS_DB2)) rc = w.put(w.engine->kw_not_logged);
    }
    if (rc == 0) rc = w.create_opts(CREATE_OPTS_AFTER_COLUMNS);
    const optentry* no_partition = dravello_entry_at(c.dataset, DVD_NO_PARTITION);
    // NEOVIEW gets NO PARTITION unless the dataset's no-partition option is given; 14 is the
    // literal's length.
    if (rc == 0 && (type & DBMS_NEOVIEW) && !(no_partition && no_partition->given))
        rc = w.put(" NO PARTITION ", 14);
    if (rc == 0) {
        const optentry* ds_in = option_entry(c.dataset, DS_IN);
        // A present IN option of the dataset wins over the library's.
        const optentry* in = ds_in && ds_in->present ? ds_in : option_entry(c.libname, LIB_IN);
        const char* text = nullptr;
        int32_t length = 0;
        if (in && in->present && option_text(in, &text, &length)) {
            rc = w.put(" IN ", 4);
            if (rc == 0)
                rc = append_tablespace(c.conn, c.libname, c.dataset, {text, static_cast<size_t>(length)}, w.sql,
                                       c.ctx->open_flags);
        }
    }
    return rc;
}

// SQL Server's temporary tables live on the linked open's connection: the
// CREATE runs there directly, with autocommit on for it.
int32_t create_on_linked_connection(settings_call& c) {
    stmt_ctx* ctx = c.ctx;
    // Falls back to this open's connection when there is no linked one.
    conn_block* linked_conn = ctx->linked && ctx->linked->conn ? ctx->linked->conn : c.conn;
    auto* linked = static_cast<dbconstr*>(linked_conn->pdbconstr);
    if (!linked) return DBU_EXECUTE;
    void* hdbc = direct_exec_hdbc(linked);
    uint32_t autocommit = 1;
    bool switched = false;
    // Autocommit is turned on only when it reads as off, and switched restores it afterwards; a
    // failed read leaves it as it is.
    if (odbc_ok(odbc_call<ov_getconnectattr_fn>(c.hv, OV_SQLGETCONNECTATTR, hdbc, ATTR_AUTOCOMMIT, &autocommit,
                                                ODBC_INTEGER_VALUE, &c.diag)) &&
        autocommit == 0) {
        (void)odbc_call<ov_setconnectattr_fn>(c.hv, OV_SQLSETCONNECTATTR, hdbc, ATTR_AUTOCOMMIT,
                                              reinterpret_cast<void*>(intptr_t{1}), ODBC_INTEGER_VALUE, &c.diag);
        switched = true;
    }
    // Clears the diagnostics so that a failure reports only what this execute leaves.
    std::memset(&c.diag.native_error, 0, sizeof c.diag.native_error);
    std::memset(c.diag.sqlstate, 0, sizeof c.diag.sqlstate);
    // The ODBC return is taken as a signed 16-bit code before widening.
    const int32_t r = static_cast<int16_t>(odbc_call<ov_sqlexecdirect_fn>(
        c.hv, OV_SQLEXECDIRECT, ctx, direct_exec_first_hstmt(linked), c.state->sql.text, c.state->sql.length, nullptr,
        0, &c.diag));
    // Saves the execute's diagnostics before the restore, which writes into its own record, so
    // they stay intact.
    const int32_t native = c.diag.native_error;
    char sqlstate[6];
    std::memcpy(sqlstate, c.diag.sqlstate, 6);
    diag_record quiet{};
    if (switched)
        (void)odbc_call<ov_setconnectattr_fn>(c.hv, OV_SQLSETCONNECTATTR, hdbc, ATTR_AUTOCOMMIT,
                                              reinterpret_cast<void*>(intptr_t{0}), ODBC_INTEGER_VALUE, &quiet);
    if (odbc_ok(r)) return 0;
    // A failure copies the saved SQLSTATE and native code into the state and the diagnostics; a
    // nonzero report is returned, else the message becomes a parameter and DBU_EXECUTE is
    // returned.
    std::memcpy(c.state->exec_sqlstate, sqlstate, 6);
    c.state->exec_native = native;
    c.diag.native_error = native;
    std::memcpy(c.diag.sqlstate, sqlstate, 6);
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    return DBU_EXECUTE;
}

bool given(const optentry* e) { return e && e->given; }

bool bulk_load_asked(settings_call& c) {
    const optentry* ds_bulk = option_entry(c.dataset, DS_BULKLOAD);
    // A BULKLOAD given on the dataset decides, otherwise the library's value does; only YES asks
    // for a bulk load.
    return given(ds_bulk) ? option_is_word(ds_bulk, "YES") : option_is_word(option_entry(c.libname, LIB_BULKLOAD), "YES");
}

int32_t bulk_load_check(settings_call& c) {
    // A bulk load is refused on data sources other than SQL Server and Netezza; without one, any
    // of these dataset BL_ options being given is refused.
    if (bulk_load_asked(c)) {
        if (!(c.dbms_type() & (DBMS_SQLSERVER | DBMS_NETEZZA))) return DBU_BULK_NOT_POSSIBLE;
        return 0;
    }
    static constexpr int bulk_options[] = {
        DS_BL_DATAFILE,      DS_BL_DELETE_DATAFILE, DS_BL_LOG,         DS_BL_MODIFIED_BY,  DS_BL_CODEPAGE,
        DS_BL_REMOTE_FILE,   DS_BL_WARNING_COUNT,   DS_BL_SERVER_DATAFILE, DS_BL_METHOD,   DS_BL_INDEXING_MODE,
        DS_BL_COPY_LOCATION, DS_BL_RECOVERABLE,     DS_BL_LOAD_REPLACE, DS_BL_DELIMITER,   DS_BL_DEFAULT_DIR,
        DS_BL_USE_ESCAPE,    DS_BL_COMPRESS,        DS_BL_NUM_DATAFILES, DS_BL_ACCOUNTNAME, DS_BL_DNSSUFFIX,
        DS_BL_FILESYSTEM,    DS_BL_APPLICATIONID,   DS_BL_RESOURCE,    DS_BL_SCOPE,        DS_BL_FOLDER,
        DS_BL_TIMEOUT,       DS_BL_IDENTITY,        DS_BL_SECRET,      DS_BL_USE_LOG,      DS_BL_MAXERRORS,
    };
    for (int entry : bulk_options)
        if (given(option_entry(c.dataset, entry))) return DBU_BULK_OPTION_ALONE;
    return 0;
}

// Where the data source's DDL is transactional, the CREATE of rows sent by
// inserts in a manual-commit transaction goes with them: a load that fails
// or loses its connection before the commit leaves no table. A bulk load or
// bulk copy fills the table through a connection of its own, which must
// see it committed.
bool create_goes_with_rows(settings_call& c, bool sqlserver_temp) {
    // True only when the DDL is transactional, the table is not a SQL Server temporary one, no
    // bulk copy or bulk load fills it, and autocommit reads as off.
    if (sqlserver_temp || !c.info || c.info->txn_capable != TC_ALL) return false;
    if ((c.record->flags & RECORD_BULK_COPY) || bulk_load_asked(c)) return false;
    uint32_t autocommit = 1;
    return odbc_ok(c.get_conn_attr(ATTR_AUTOCOMMIT, &autocommit)) && autocommit == 0;
}

}  // namespace

int32_t duoload(stmt_ctx* ctx) {
    settings_call c(ctx);
    c.trace_entry("duoload");
    ctx->error.kind = ERRKIND_CLEARED;
    if (!c.state || !c.record || !ctx->table) return HOST_EBADARG;
    dbms_vector* vector = c.conn->vector;
    // Resets the SQL buffer so that the CREATE starts it.
    int32_t rc = vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&c.state->sql);
    const create_writer w{c, &c.state->sql, eng_keywords(vector),
                          static_cast<const engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE))};
    if (rc == 0) rc = write_create(w);
    if (rc != 0) return rc;

    const bool sqlserver_temp = (ctx->second_flags & CTX2_TEMPORARY_TABLE) && (c.dbms_type() & DBMS_SQLSERVER);
    const bool with_rows = create_goes_with_rows(c, sqlserver_temp);
    // STATE_EXEC_AUTOCOMMIT wraps only this execute and is cleared whatever it returns.
    if (!with_rows) c.state->flags |= STATE_EXEC_AUTOCOMMIT;
    int32_t status = sqlserver_temp ? create_on_linked_connection(c) : duexec_statement(ctx, c.state->sql.text);
    c.state->flags &= ~STATE_EXEC_AUTOCOMMIT;
    // A CREATE that answered with information created the table all the same.
    if (status > 0) status = 0;
    // STATE_CREATE_WITH_ROWS marks a created table that still waits for the load's commit; a
    // failure keeps the execute's error.
    if (status == 0) c.state->flags |= STATE_TABLE_CREATED | (with_rows ? STATE_CREATE_WITH_ROWS : 0);
    else keep_exec_failure(ctx);

    // The slot runs in every case except after a successful CREATE that rides in the load's
    // transaction.
    if (status != 0 || !with_rows) (void)vector->op<duforc_fn>(SLOT_DUFORC)(ctx);
    // The bulk-load check runs after the execute, so its refusal is returned even when the table
    // was created.
    const int32_t refused = bulk_load_check(c);
    if (refused != 0) return refused;
    c.trace("%s: Exit duoload, rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}
