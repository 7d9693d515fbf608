// duexist: does the open's table exist? SQL Server (and Azure Synapse) may
// ask sp_tables; every other data source prepares a probe that selects no
// row and looks at its result columns.
#include <string>

#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/direct_exec.h"
#include "engine/query/sqlstate_lists.h"
#include "engine/query/table_manage.h"
#include "engine/text/text_padded.h"

namespace {

// Passed to SQLFreeStmt so each check closes the handle's cursor after use.
constexpr int32_t FREE_CLOSE = 0;
// The result meaning the call produced no row.
constexpr int32_t SQL_NO_DATA_ = 100;
constexpr int32_t SQL_COMMIT_ = 0;
// Cursor commit behaviour under which cursors survive a commit.
constexpr int16_t CB_PRESERVE = 2;

// Only DBMS_SQLSERVER sources may use sp_tables.
bool use_sp_tables(const settings_call& c) {
    const uint32_t type = c.dbms_type();
    if (!(type & DBMS_SQLSERVER)) return false;
    const optentry* e = option_entry(c.libname, LIB_USE_SP_TABLES);
    // A given option decides: YES chooses sp_tables, any other word the probe, even where
    // DBMS_AZURE would choose sp_tables.
    if (e && e->given) return option_is_word(e, "YES");
    return (type & DBMS_AZURE) != 0;
}

bool temporary(const stmt_ctx* ctx) { return (ctx->second_flags & CTX2_TEMPORARY_TABLE) != 0; }

struct name_part {
    const char* text = nullptr;
    int32_t length = 0;
    // A part counts only with non-null text and a positive length.
    bool given() const { return text && length > 0; }
};

// The data-set entry is picked over the libname entry; the result of option_text is discarded, so
// only what it writes into p decides given().
name_part option_part(const settings_call& c, int ds_entry, int lib_entry) {
    name_part p;
    (void)option_text(option_pick(c.dataset, ds_entry, c.libname, lib_entry), &p.text, &p.length);
    return p;
}

// A nonzero report is answered as it is; otherwise the message becomes the parameter and
// DBU_EXISTCHK is answered.
int32_t failure_report(settings_call& c) {
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    return DBU_EXISTCHK;
}

// Builds sp_tables @table_name = name, then optionally the qualifier and owner arguments, runs it
// and fetches once: a row means the table exists.
int32_t exists_by_sp_tables(settings_call& c) {
    stmt_ctx* ctx = c.ctx;
    c.trace("%s: Enter use_sp_tables_for_exists_check", "SQLSRV");
    local_sql sql(c.conn->vector);
    int32_t rc = sql.status();
    const sql_writer w = sql.writer();
    const auto name = [&](const char* text, int32_t length, uint32_t mode) {
        return dbms_name_append(c.conn, c.libname, c.dataset, text, length, mode, sql.buffer(), ctx->open_flags);
    };
    if (rc == 0) rc = w.put("sp_tables @table_name =", 23);
    if (rc == 0)
        rc = name(ctx->dbms_table_name, ctx->dbms_table_name_length,
                  temporary(ctx) ? NAME_TABLE | NAME_TEMP_PREFIX : NAME_TABLE);
    const name_part qualifier = option_part(c, DS_QUALIFIER, LIB_QUALIFIER);
    // The qualifier is never passed for temporary tables.
    if (rc == 0 && qualifier.given() && !temporary(ctx)) {
        rc = w.put(", @table_qualifier =", 20);
        if (rc == 0) rc = name(qualifier.text, qualifier.length, NAME_TABLE | NAME_CATALOG_PART);
    }
    const name_part schema = option_part(c, DS_SCHEMA, LIB_SCHEMA);
    const optentry* ds_schema = option_entry(c.dataset, DS_SCHEMA);
    // For temporary tables a schema is passed only when the data set itself holds one; a libname
    // schema alone is left out.
    if (rc == 0 && schema.given() && (!temporary(ctx) || (ds_schema && ds_schema->present))) {
        rc = w.put(", @table_owner =", 16);
        if (rc == 0) rc = name(schema.text, schema.length, NAME_TABLE | NAME_SCHEMA_PART);
    }
    // A build failure returns before any handle is used.
    if (rc != 0) return rc;

    void* hstmt = direct_exec_first_hstmt(c.record);
    int32_t r = static_cast<int16_t>(odbc_call<ov_sqlexecdirect_fn>(c.hv, OV_SQLEXECDIRECT, ctx, hstmt,
                                                                    sql.buffer()->text, sql.buffer()->length,
                                                                    nullptr, 0, &c.diag));
    if (odbc_ok(r)) r = static_cast<int16_t>(odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, ctx, hstmt, &c.diag));
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_CLOSE, ctx->statement_number, nullptr);
    int32_t status;
    // r holds the fetch result when the execute succeeded, else the execute's own result.
    if (r == SQL_NO_DATA_) {
        status = TABLE_ABSENT;
        c.trace("%s: Exit use_sp_tables_for_exists_check, table DOES NOT exist", "SQLSRV");
    } else if (odbc_ok(r)) {
        status = 0;
        c.trace("%s: Exit use_sp_tables_for_exists_check, table DOES exist", "SQLSRV");
    } else {
        status = failure_report(c);
        c.trace("%s: Exit use_sp_tables_for_exists_check, rc = 0x%.8x", "SQLSRV", rc_word(status));
    }
    return status;
}

// Prepares SELECT * FROM name WHERE 0=1, plus the blank, for_ and kw_read_only pieces on
// DBMS_DB2_READONLY sources, and asks for the result column count.
int32_t exists_by_probe(settings_call& c) {
    stmt_ctx* ctx = c.ctx;
    access_mode_step(c);
    local_sql sql(c.conn->vector);
    int32_t rc = sql.status();
    const sql_writer w = sql.writer();
    if (rc == 0) rc = w.put("SELECT * FROM ", 14);
    if (rc == 0) rc = append_qualified_name(ctx, sql.buffer());
    if (rc == 0) rc = w.put(" WHERE 0=1 ", 11);
    if (rc == 0 && (c.dbms_type() & DBMS_DB2_READONLY)) {
        const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
        const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
        rc = w.put(kw->blank);
        if (rc == 0) rc = w.put(kw->for_);
        if (rc == 0) rc = w.put(engine->kw_read_only);
    }
    if (rc != 0) return rc;

    void* hstmt = direct_exec_first_hstmt(c.record);
    // Stays 0 when the column count is never asked for.
    int16_t columns = 0;
    int32_t r = static_cast<int16_t>(odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, ctx, hstmt, sql.buffer()->text,
                                                                 sql.buffer()->length, &c.diag));
    // A driver that defers the prepare reports the missing table when it is
    // first asked for the result columns.
    if (odbc_ok(r)) r = static_cast<int16_t>(odbc_call<ov_numresultcols_fn>(c.hv, OV_SQLNUMRESULTCOLS, hstmt, &columns,
                                                                             &c.diag));
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_CLOSE, ctx->statement_number, nullptr);

    int32_t status;
    // A prepared probe with zero result columns counts as absent.
    if (odbc_ok(r)) status = columns == 0 ? TABLE_ABSENT : 0;
    else if (sqlstate_probe_absent(c.diag, {c.info, ctx->table_name, ctx->table_name_length})) status = TABLE_ABSENT;
    else if (text_compare_padded(c.diag.sqlstate, 5, "51024", 5) == 0) status = 0;
    else return failure_report(c);

    // DBMS_DB2 sources commit with a throw-away diagnosis record; unless cursors are preserved
    // across a commit, including when no driver info gives -1, the engine is told its cursors
    // closed.
    if (c.dbms_type() & DBMS_DB2) {
        diag_record quiet{};
        const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
        (void)odbc_call<ov_endtran_fn>(c.hv, OV_SQLENDTRAN, c.conn, engine ? engine->henv : nullptr,
                                       direct_exec_hdbc(c.record), SQL_COMMIT_, &quiet);
        const int16_t behaviour = c.info ? c.info->cursor_commit_behavior : -1;
        if (behaviour != CB_PRESERVE)
            (void)c.conn->vector->op<eng_cursors_closed_fn>(SLOT_ENG_CURSORS_CLOSED)(ctx, behaviour);
    }
    return status;
}

}  // namespace

// Answers 0 when the table exists, TABLE_ABSENT when it does not, or a failure status; the
// sp_tables path returns without duexist's own exit trace.
int32_t duexist(stmt_ctx* ctx) {
    settings_call c(ctx);
    c.trace_entry("duexist");
    ctx->error.kind = ERRKIND_CLEARED;
    // Without a connection record the check fails without any trace.
    if (!c.record) return DBU_EXISTCHK;
    if (use_sp_tables(c)) return exists_by_sp_tables(c);
    const int32_t status = exists_by_probe(c);
    if (status == TABLE_ABSENT) c.trace("%s: Exit duexist, table DOES NOT exist", "SQLSRV");
    else if (status == 0) c.trace("%s: Exit duexist, table DOES exist", "SQLSRV");
    else c.trace("%s: Exit duexist, rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}
