// The traced catalog services. The ten catalog calls share one frame:
// ENTER lines, the catalog timer, DRAVELLO's hooks around the call, EXIT
// lines, and for SQLTables and SQLStatistics a statement-log line.
#include "odbclayer/trc_catalog.h"

#include <type_traits>

#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"

// ---- names of the coded arguments ---------------------------------------------

const char* special_id_type_name(uint32_t identifier_type) {
    // Maps the identifier type to its ODBC constant name for the trace; any other value prints
    // UNKNOWN ID TYPE rather than failing.
    switch (identifier_type) {
    case SQL_BEST_ROWID: return "SQL_BEST_ROWID";
    case SQL_ROWVER: return "SQL_ROWVER";
    default: return "UNKNOWN ID TYPE";
    }
}

// Same pattern for the scope argument: three known values, and anything else prints UNKNOWN SCOPE.
const char* special_scope_name(uint32_t scope) {
    switch (scope) {
    case SQL_SCOPE_CURROW: return "SQL_SCOPE_CURROW";
    case SQL_SCOPE_TRANSACTION: return "SQL_SCOPE_TRANSACTION";
    case SQL_SCOPE_SESSION: return "SQL_SCOPE_SESSION";
    default: return "UNKNOWN SCOPE";
    }
}

// Only SQL_NO_NULLS and SQL_NULLABLE have names; any other nullable value prints UNKNOWN NULLABLE.
const char* special_nullable_name(uint32_t nullable) {
    switch (nullable) {
    case SQL_NO_NULLS: return "SQL_NO_NULLS";
    case SQL_NULLABLE: return "SQL_NULLABLE";
    default: return "UNKNOWN NULLABLE";
    }
}

// Names the uniqueness argument of SQLStatistics; an unmatched value prints UNKNOWN TYPE.
const char* index_unique_name(uint32_t unique) {
    switch (unique) {
    case SQL_INDEX_UNIQUE: return "SQL_INDEX_UNIQUE";
    case SQL_INDEX_ALL: return "SQL_INDEX_ALL";
    default: return "UNKNOWN TYPE";
    }
}

// The reserved argument of SQLStatistics is traced by its accuracy name, SQL_QUICK or SQL_ENSURE,
// else UNKNOWN ACCURACY.
const char* index_accuracy_name(uint32_t reserved) {
    switch (reserved) {
    case SQL_QUICK: return "SQL_QUICK";
    case SQL_ENSURE: return "SQL_ENSURE";
    default: return "UNKNOWN ACCURACY";
    }
}

namespace {

// ---- argument lines --------------------------------------------------------------

// A name argument: the text with its length, then the length. SQL_NTS keeps
// the explicit-length form the catalog lines use; such a text is
// terminated, so printing it whole reads nothing it does not own.
void name_lines(const char* text, int32_t length) {
    // Only a present text with the SQL_NTS length takes the explicit address-and-text form here; a
    // null text or an explicit length goes to trc_arg_text. The print itself is skipped with the
    // trace off.
    if (text && length == SQL_NTS) {
        if (odbc_trace_on())
            trace_print("             0x%.*x [%8d] \"%*.*s\"", 16, trace_address(text), length, length, length, text);
    } else {
        trc_arg_text(text, length);
    }
    // The length line is written after the text line in either branch, showing SQL_NTS or the
    // explicit count exactly as passed.
    trc_arg_number(length);
}

// A coded argument with its name. The caller has tested the trace switch,
// so no name is looked up with the trace off.
void coded_line(uint32_t value, const char* name) { trc_arg_coded(static_cast<int32_t>(value), name); }

// ODBC's catalog functions take non-const SQLCHAR pointers; this cast only changes the pointer
// type so the caller's const text can be passed through as given.
SQLCHAR* odbc_text(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// ---- statement log -------------------------------------------------------------

// How the log line shows a name: "NULL" for no text or an empty length,
// otherwise the text as passed (at most its explicit length).
struct logged_name {
    // A printf precision for %.*s: the count of bytes to print, or negative to print up to the
    // terminator.
    int precision;
    const char* text;
};

// Chooses what the statement log prints for a name. Examples: (nullptr, 5) or ("dbo", 0) give {4,
// "NULL"}; ("dbo", SQL_NTS) gives {-1, "dbo"}, printed up to its terminator; ("dbo_old", 3) gives
// {3, "dbo_old"}, which prints dbo.
logged_name logged(const char* text, int32_t length) {
    if (!text || length == 0) return {4, "NULL"};
    // Any negative length, not only SQL_NTS, is treated as a terminated text.
    if (length < 0) return {-1, text};  // SQL_NTS: a terminated text
    return {length, text};
}

// ---- the frame of one catalog call -------------------------------------------

template <typename Lines, typename Call>
int32_t catalog_call(stmt_ctx* ctx, const char* function, const Lines& lines, const Call& call) {
    // This order is the frame every catalog call shares: ENTER, argument lines, timer start,
    // DRAVELLO's begin hook, the raw call, end hook, timer stop, EXIT, argument lines again. The
    // timer starts after the ENTER lines and stops before EXIT, so trace printing falls outside
    // the timed span.
    trc_enter(function);
    // The lines callback runs only with the trace on, so the coded-name lookups inside it cost
    // nothing when tracing is off.
    if (odbc_trace_on()) lines();
    // A null ctx skips the timer, but the begin and end hooks are still called.
    if (ctx) stmt_timer_start(ctx, false);
    dbms_vector* vector = vector_of(ctx);
    dbms_call_begin(vector);
    const int32_t rc = call();
    dbms_call_end(vector);
    // The elapsed time is recorded against the statement's catalog_timer.
    if (ctx) stmt_timer_stop(ctx, &ctx->catalog_timer, false);
    trc_exit(function, rc);
    // The same lines again after EXIT, so both blocks show the arguments as they stand after the
    // call.
    if (odbc_trace_on()) lines();
    return rc;
}

// The calls whose arguments are three or four names: their raw wrappers
// share one shape, so one frame serves each group.
using raw_three_names_fn = int32_t (*)(SQLHSTMT, SQLCHAR*, int32_t, SQLCHAR*, int32_t, SQLCHAR*, int32_t,
                                       diag_record*);
using raw_four_names_fn = int32_t (*)(SQLHSTMT, SQLCHAR*, int32_t, SQLCHAR*, int32_t, SQLCHAR*, int32_t, SQLCHAR*,
                                      int32_t, diag_record*);

// Raw is a template parameter, so each catalog call gets its own instantiation bound at compile
// time to one raw wrapper. Both lambdas capture by reference, which holds because catalog_call
// runs them before this function returns.
template <raw_three_names_fn Raw>
int32_t three_names(stmt_ctx* ctx, const char* function, void* hstmt, const char* a, int32_t a_length,
                    const char* b, int32_t b_length, const char* c, int32_t c_length, diag_record* diag) {
    return catalog_call(
        ctx, function,
        [&] {
            trc_arg_pointer(hstmt);
            name_lines(a, a_length);
            name_lines(b, b_length);
            name_lines(c, c_length);
        },
        [&] { return Raw(hstmt, odbc_text(a), a_length, odbc_text(b), b_length, odbc_text(c), c_length, diag); });
}

// Four-name counterpart of three_names, used by SQLTables, SQLColumns, SQLColumnPrivileges and
// SQLProcedureColumns; d is the fourth name, the table type or the column.
template <raw_four_names_fn Raw>
int32_t four_names(stmt_ctx* ctx, const char* function, void* hstmt, const char* a, int32_t a_length,
                   const char* b, int32_t b_length, const char* c, int32_t c_length, const char* d, int32_t d_length,
                   diag_record* diag) {
    return catalog_call(
        ctx, function,
        [&] {
            trc_arg_pointer(hstmt);
            name_lines(a, a_length);
            name_lines(b, b_length);
            name_lines(c, c_length);
            name_lines(d, d_length);
        },
        [&] {
            return Raw(hstmt, odbc_text(a), a_length, odbc_text(b), b_length, odbc_text(c), c_length, odbc_text(d),
                       d_length, diag);
        });
}

}  // namespace

// ---- the services -------------------------------------------------------------------

int32_t trc_sqlgettypeinfo(void* hstmt, int32_t data_type, diag_record* diag) {
    // The driver asks for every type alone, so the line names that.
    auto lines = [&] {
        trc_arg_pointer(hstmt);
        trc_arg_coded(data_type, "SQL_ALL_TYPES");
    };
    // Unlike catalog_call, this frame has no timer, no hooks and no trace-switch test around the
    // lines.
    trc_enter("SQLGetTypeInfo");
    lines();
    const int32_t rc = raw_sqlgettypeinfo(hstmt, data_type, diag);
    trc_exit("SQLGetTypeInfo", rc);
    lines();
    return rc;
}

int32_t trc_sqltables(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length, const char* schema,
                      int32_t schema_length, const char* table, int32_t table_length, const char* table_type,
                      int32_t table_type_length, diag_record* diag) {
    // The traced frame runs first; the statement-log line is written only after it returns,
    // whatever the return code.
    const int32_t rc = four_names<&raw_sqltables>(ctx, "SQLTables", hstmt, catalog, catalog_length, schema,
                                                  schema_length, table, table_length, table_type, table_type_length,
                                                  diag);
    // The statement log has its own switch, separate from odbc_trace_on, so it can be written with
    // the call trace off.
    if (trace_switch_on(TRACE_STATEMENT_LOG)) {
        const logged_name s = logged(schema, schema_length);
        // Only the schema is logged, through logged()'s precision: schema "sales" with SQL_NTS
        // prints "with schema of sales", and a null schema prints NULL.
        trace_print("%s: Called SQLTables with schema of %.*s", TRACE_PREFIX, s.precision, s.text);
    }
    return rc;
}

int32_t trc_sqltableprivileges(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length,
                               const char* schema, int32_t schema_length, const char* table, int32_t table_length,
                               diag_record* diag) {
    // Catalog, schema and table pass straight through with their lengths; the tracing, timing and
    // hooks all come from three_names.
    return three_names<&raw_sqltableprivileges>(ctx, "SQLTablePrivileges", hstmt, catalog, catalog_length, schema,
                                                schema_length, table, table_length, diag);
}

int32_t trc_sqlspecialcolumns(stmt_ctx* ctx, void* hstmt, uint32_t identifier_type, const char* catalog,
                              int32_t catalog_length, const char* schema, int32_t schema_length, const char* table,
                              int32_t table_length, uint32_t scope, uint32_t nullable, diag_record* diag) {
    // SQLSpecialColumns mixes coded and name arguments, so it builds its own lines and call for
    // catalog_call instead of using a shared shape.
    return catalog_call(
        ctx, "SQLSpecialColumns",
        [&] {
            trc_arg_pointer(hstmt);
            // The name lookup happens inside the lines callback, which catalog_call runs only with
            // the trace on.
            coded_line(identifier_type, special_id_type_name(identifier_type));
            name_lines(catalog, catalog_length);
            name_lines(schema, schema_length);
            name_lines(table, table_length);
            coded_line(scope, special_scope_name(scope));
            coded_line(nullable, special_nullable_name(nullable));
        },
        [&] {
            // The coded arguments travel as 32-bit unsigned values in this layer and are cast to
            // the signed int32_t the raw wrapper takes.
            return raw_sqlspecialcolumns(hstmt, static_cast<int32_t>(identifier_type), odbc_text(catalog),
                                         catalog_length, odbc_text(schema), schema_length, odbc_text(table),
                                         table_length, static_cast<int32_t>(scope), static_cast<int32_t>(nullable),
                                         diag);
        });
}

int32_t trc_sqlcolumns(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length, const char* schema,
                       int32_t schema_length, const char* table, int32_t table_length, const char* column,
                       int32_t column_length, diag_record* diag) {
    return four_names<&raw_sqlcolumns>(ctx, "SQLColumns", hstmt, catalog, catalog_length, schema, schema_length,
                                       table, table_length, column, column_length, diag);
}

int32_t trc_sqlcolumnprivileges(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length,
                                const char* schema, int32_t schema_length, const char* table, int32_t table_length,
                                const char* column, int32_t column_length, diag_record* diag) {
    return four_names<&raw_sqlcolumnprivileges>(ctx, "SQLColumnPrivileges", hstmt, catalog, catalog_length, schema,
                                                schema_length, table, table_length, column, column_length, diag);
}

int32_t trc_sqlprocedures(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length, const char* schema,
                          int32_t schema_length, const char* procedure, int32_t procedure_length, diag_record* diag) {
    // SQLProcedures shares the three-name shape with SQLTablePrivileges and SQLPrimaryKeys.
    return three_names<&raw_sqlprocedures>(ctx, "SQLProcedures", hstmt, catalog, catalog_length, schema,
                                           schema_length, procedure, procedure_length, diag);
}

int32_t trc_sqlprocedurecolumns(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length,
                                const char* schema, int32_t schema_length, const char* procedure,
                                int32_t procedure_length, const char* column, int32_t column_length,
                                diag_record* diag) {
    return four_names<&raw_sqlprocedurecolumns>(ctx, "SQLProcedureColumns", hstmt, catalog, catalog_length, schema,
                                                schema_length, procedure, procedure_length, column, column_length,
                                                diag);
}

int32_t trc_sqlprimarykeys(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length,
                           const char* schema, int32_t schema_length, const char* table, int32_t table_length,
                           diag_record* diag) {
    return three_names<&raw_sqlprimarykeys>(ctx, "SQLPrimaryKeys", hstmt, catalog, catalog_length, schema,
                                            schema_length, table, table_length, diag);
}

int32_t trc_sqlforeignkeys(stmt_ctx* ctx, void* hstmt, const char* pk_catalog, int32_t pk_catalog_length,
                           const char* pk_schema, int32_t pk_schema_length, const char* pk_table,
                           int32_t pk_table_length, const char* fk_catalog, int32_t fk_catalog_length,
                           const char* fk_schema, int32_t fk_schema_length, const char* fk_table,
                           int32_t fk_table_length, diag_record* diag) {
    // Six names, primary-key side first and then foreign-key side, matching the ODBC argument
    // order; no shared shape covers six, so the lines and the call are written out.
    return catalog_call(
        ctx, "SQLForeignKeys",
        [&] {
            trc_arg_pointer(hstmt);
            name_lines(pk_catalog, pk_catalog_length);
            name_lines(pk_schema, pk_schema_length);
            name_lines(pk_table, pk_table_length);
            name_lines(fk_catalog, fk_catalog_length);
            name_lines(fk_schema, fk_schema_length);
            name_lines(fk_table, fk_table_length);
        },
        [&] {
            return raw_sqlforeignkeys(hstmt, odbc_text(pk_catalog), pk_catalog_length, odbc_text(pk_schema),
                                      pk_schema_length, odbc_text(pk_table), pk_table_length, odbc_text(fk_catalog),
                                      fk_catalog_length, odbc_text(fk_schema), fk_schema_length, odbc_text(fk_table),
                                      fk_table_length, diag);
        });
}

int32_t trc_sqlstatistics(stmt_ctx* ctx, void* hstmt, const char* catalog, int32_t catalog_length, const char* schema,
                          int32_t schema_length, const char* table, int32_t table_length, uint32_t unique,
                          uint32_t reserved, diag_record* diag) {
    // The return code is kept so the statement-log line can follow the frame, as in trc_sqltables.
    const int32_t rc = catalog_call(
        ctx, "SQLStatistics",
        [&] {
            trc_arg_pointer(hstmt);
            name_lines(catalog, catalog_length);
            name_lines(schema, schema_length);
            name_lines(table, table_length);
            coded_line(unique, index_unique_name(unique));
            coded_line(reserved, index_accuracy_name(reserved));
        },
        [&] {
            return raw_sqlstatistics(hstmt, odbc_text(catalog), catalog_length, odbc_text(schema), schema_length,
                                     odbc_text(table), table_length, static_cast<int32_t>(unique),
                                     static_cast<int32_t>(reserved), diag);
        });
    if (trace_switch_on(TRACE_STATEMENT_LOG)) {
        const logged_name s = logged(schema, schema_length);
        const logged_name t = logged(table, table_length);
        // Schema and table are formatted independently: a null schema with table ("orders", 6)
        // prints "schema of NULL for table orders".
        trace_print("%s: Called SQLStatistics with schema of %.*s for table %.*s", TRACE_PREFIX, s.precision, s.text,
                    t.precision, t.text);
    }
    return rc;
}

// The slots' signatures, as kestrion calls them.
static_assert(std::is_same_v<decltype(&trc_sqlgettypeinfo), ov_gettypeinfo_fn>);
static_assert(std::is_same_v<decltype(&trc_sqltables), ov_tables_fn>);
static_assert(std::is_same_v<decltype(&trc_sqltableprivileges), ov_tableprivileges_fn>);
static_assert(std::is_same_v<decltype(&trc_sqlspecialcolumns), ov_specialcolumns_fn>);
static_assert(std::is_same_v<decltype(&trc_sqlcolumns), ov_columns_fn>);
static_assert(std::is_same_v<decltype(&trc_sqlcolumnprivileges), ov_columnprivileges_fn>);
static_assert(std::is_same_v<decltype(&trc_sqlprocedures), ov_procedures_fn>);
static_assert(std::is_same_v<decltype(&trc_sqlprocedurecolumns), ov_procedurecolumns_fn>);
static_assert(std::is_same_v<decltype(&trc_sqlprimarykeys), ov_primarykeys_fn>);
static_assert(std::is_same_v<decltype(&trc_sqlforeignkeys), ov_foreignkeys_fn>);
static_assert(std::is_same_v<decltype(&trc_sqlstatistics), ov_statistics_fn>);
