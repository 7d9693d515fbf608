// dugtkey: the primary keys, foreign keys, index information and
// statistics of a table for the host. The "ODBC::" text of the query is
// written into the open's SQL buffer for the record, but the names go to
// the catalog call as values: a name is never parsed back out of that text.
// Index information on DB2 comes from its own catalog.
#include <cstring>

#include "engine/core/settings_call.h"
#include "engine/query/catalog_ops.h"
#include "engine/query/describe_flags.h"
#include "engine/core/conn_settings.h"

namespace {

// A query of DB2's SYSIBM index tables. UNIQUERULE D maps to 0 and every other rule to 1, three
// index types are left out, and the text ends in "AND " so the name conditions follow.
constexpr char DB2_INDEX_QUERY[] =
    "SELECT CAST( NULL AS VARCHAR(128) ) as TABLE_QUALIFIER, RTRIM(I.TBCREATOR) as TABLE_OWNER,I.TBNAME as "
    "TABLE_NAME, SMALLINT( CASE WHEN I.UNIQUERULE='D' THEN 0 WHEN I.UNIQUERULE='P' THEN 1 WHEN I.UNIQUERULE='U' "
    "THEN 1 ELSE 1 END) as UNIQUE,RTRIM(I.CREATOR) as INDEX_QUALIFIER,I.NAME as INDEX_NAME,SMALLINT(U.COLSEQ) as "
    "SEQ_IN_INDEX,U.COLNAME as COLUMN_NAME FROM SYSIBM.SYSINDEXES I, SYSIBM.SYSINDEXCOLUSE U WHERE U.INDSCHEMA = "
    "I.CREATOR AND U.INDNAME = I.NAME AND I.INDEXTYPE <> 'XRGN' AND I.INDEXTYPE <> 'XPTH' AND I.INDEXTYPE <> "
    "'XVIP' AND ";
// Keeps the length that put uses, sizeof less the terminator, at 540.
static_assert(sizeof DB2_INDEX_QUERY - 1 == 540);

using duodbccat_fn = int32_t (*)(stmt_ctx* ctx, const char* text, int32_t length);
// Slot of the vector operation that runs the catalog text on a statement context.
constexpr int SLOT_DUODBCCAT = 556;

// The text with each single quote doubled (DRAVELLO's quote piece before it).
int32_t append_quoted(const sql_writer& w, const eng_keyword& quote, const char* text, int32_t length) {
    // For O'Brien: "O" is written, then the quote piece, then from stays at the quote, so the last
    // put writes 'Brien; the quote piece comes before the original quote.
    int32_t rc = 0;
    int32_t from = 0;
    // Stops at the first failing put, whose code is returned.
    for (int32_t i = 0; rc == 0 && i < length; ++i) {
        if (text[i] != '\'') continue;
        rc = w.put(text + from, i - from);
        if (rc == 0) rc = w.put(quote);
        from = i;
    }
    if (rc == 0) rc = w.put(text + from, length - from);
    return rc;
}

// names[1] is the schema and names[2] the table; a missing, out-of-range or non-positive entry
// reads as "" with length 0.
int32_t db2_index_query(settings_call& c, const sql_writer& w, int32_t count, const char* const* names,
                        const int32_t* lengths) {
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const auto name = [&](int i, int32_t* n) -> const char* {
        *n = (names && lengths && i < count && names[i]) ? lengths[i] : 0;
        return *n > 0 ? names[i] : "";
    };
    int32_t schema_length = 0, table_length = 0;
    const char* schema = name(1, &schema_length);
    const char* table = name(2, &table_length);
    int32_t rc = w.put(DB2_INDEX_QUERY, static_cast<int32_t>(sizeof DB2_INDEX_QUERY - 1));
    // The schema condition is written only for a non-empty schema, while the table condition is
    // always written, as I.TBNAME = '' when empty.
    if (rc == 0 && schema_length > 0) {
        rc = w.put("I.TBCREATOR  = '", 16);
        if (rc == 0) rc = append_quoted(w, kw->quote, schema, schema_length);
        if (rc == 0) rc = w.put("' AND ", 6);
    }
    if (rc == 0) rc = w.put("I.TBNAME  = '", 13);
    if (rc == 0) rc = append_quoted(w, kw->quote, table, table_length);
    // The closing quote is the quote piece.
    if (rc == 0) rc = w.put(kw->quote);
    if (rc != 0) return rc;
    const sql_buffer* sql = w.sql;
    // The text is passed with its length, so the buffer need not be terminated.
    return c.conn->vector->op<duodbccat_fn>(SLOT_DUODBCCAT)(c.ctx, sql->text, sql->length);
}

}  // namespace

// kind 1 is primary keys and 2 foreign keys; 3 and 4 are both statistics and differ only in the
// read flags set.
int32_t dugtkey(stmt_ctx* ctx, int32_t kind, int32_t count, const char* const* names, const int32_t* lengths) {
    settings_call c(ctx);
    if (!c.state || !c.state->read_stmt || !c.record) return HOST_EBADARG;
    c.trace("%s: Enter dugtkey, sqlType is %d, statement %d, connection %d", "SQLSRV", kind, ctx->statement_number,
            c.conn->connection_number);
    // Block fetch is cleared for every kind, including those that return an empty result.
    c.state->flags &= ~STATE_BLOCK_FETCH;
    stmt_rec* read = c.state->read_stmt;
    // Without dbms_info no function is reported, so kinds 1 and 2 then give an empty result.
    const uint32_t functions = c.info ? c.info->function_bits : 0;
    if (kind == 1 && !(functions & FUNC_PRIMARYKEYS)) {
        read->flags |= READ_EMPTY_RESULT | READ_NO_PRIMARY_KEYS;
        return 0;
    }
    if (kind == 2 && !(functions & FUNC_FOREIGNKEYS)) {
        read->flags |= READ_EMPTY_RESULT | READ_NO_FOREIGN_KEYS;
        return 0;
    }
    dbms_vector* vector = c.conn->vector;
    const sql_writer w{&c.state->sql, vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    int32_t rc = vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&c.state->sql);
    if (rc != 0) return rc;
    // DB2 UDB index information returns here, before the read flags below are set and before the
    // ODBC text is written.
    if (kind == 3 && (c.dbms_type() & DBMS_DB2_UDB)) return db2_index_query(c, w, count, names, lengths);

    const char* function = nullptr;
    catalog_function which = catalog_function::none;
    uint32_t flags = 0;
    switch (kind) {
    case 1: function = "SQLPrimaryKeys", which = catalog_function::primary_keys, flags = READ_PRIMARY_KEYS; break;
    case 2: function = "SQLForeignKeys", which = catalog_function::foreign_keys, flags = READ_FOREIGN_KEYS; break;
    case 3: function = "SQLStatistics", which = catalog_function::statistics, flags = 0x811; break;
    case 4: function = "SQLStatistics", which = catalog_function::statistics, flags = READ_STATISTICS; break;
    // An unknown kind is refused only after the state's SQL buffer has been reset.
    default: return DBU_CATALOG_NAME;
    }
    read->flags |= flags;
    const eng_keyword_pieces* kw = eng_keywords(vector);
    // The record text is ODBC:: and the function name, then the lparen piece, each name between
    // dquote pieces with comma pieces between names, then the rparen piece.
    rc = w.put("ODBC::", 6);
    if (rc == 0) rc = w.put(function, static_cast<int32_t>(std::strlen(function)));
    if (rc == 0) rc = w.put(kw->lparen);
    catalog_args args;
    for (int32_t i = 0; rc == 0 && i < count; ++i) {
        if (i > 0) rc = w.put(kw->comma);
        // Comma pieces are still written when names or lengths are null, so the text keeps one
        // slot per name.
        if (rc != 0 || !lengths || !names) continue;
        rc = w.put(kw->dquote);
        if (rc == 0) rc = w.put(names[i], lengths[i]);
        if (rc == 0) rc = w.put(kw->dquote);
        // Only the first six names with a positive length become catalog arguments; the rest keep
        // the catalog_args defaults.
        if (i < 6 && names[i] && lengths[i] > 0) {
            args.text[i] = names[i];
            args.length[i] = lengths[i];
        }
    }
    if (rc == 0) rc = w.put(kw->rparen);
    if (rc != 0) return rc;
    // What duodbccat does first for any text, then the call with the names.
    rc = vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&read->sql);
    if (rc == 0) rc = setconloc(ctx);
    if (rc == 0) rc = run_catalog_function(ctx, which, args);
    return rc;
}
