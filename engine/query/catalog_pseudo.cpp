// duodbccat: the statement text for a table name. "ODBC::<function>(...)"
// runs the named catalog function on the read statement instead; the
// data-source list and the DBMS information rows are made by the fetch.
#include <cstring>

#include "engine/core/conn_settings.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/catalog_ops.h"
#include "engine/query/describe_flags.h"
#include "engine/query/odbc_catalog_arg.h"
#include "records/stmt_state.h"

namespace {

// The ODBC SQLFreeStmt option that frees the statement handle itself (SQL_DROP).
constexpr int32_t FREE_DROP = 1;
// ODBC's SQL_ALL_TYPES, so SQLGetTypeInfo returns a row for every type.
constexpr int32_t ALL_TYPES = 0;
// ODBC's SQL_INDEX_ALL and SQL_ENSURE: SQLStatistics also lists non-unique indexes and fetches its
// statistics unconditionally.
constexpr uint32_t INDEX_ALL = 1, ENSURE = 1;

struct named_function {
    const char* name;
    catalog_function function;
};
// Compared over each name's own length, in this order.
constexpr named_function k_functions[] = {
    {"SQLTables", catalog_function::tables},
    {"SQLDataSources", catalog_function::data_sources},
    {"SQLDBMSInfo", catalog_function::dbms_info},
    {"SQLColumns", catalog_function::columns},
    {"SQLColumnPrivileges", catalog_function::column_privileges},
    {"SQLForeignKeys", catalog_function::foreign_keys},
    {"SQLPrimaryKeys", catalog_function::primary_keys},
    {"SQLProcedureColumns", catalog_function::procedure_columns},
    {"SQLProcedures", catalog_function::procedures},
    {"SQLStatistics", catalog_function::statistics},
    {"SQLTablePrivileges", catalog_function::table_privileges},
    {"SQLSpecialColumns", catalog_function::special_columns},
    {"SQLGetTypeInfo", catalog_function::type_info},
};

// A prefix test that needs no terminator on text: the word's own strlen bounds the
// case-insensitive compare, and a text shorter than the word never matches, e.g. length 4 against
// "ODBC::" (6) is false.
bool begins_nocase(const host_vector* hv, const char* text, int32_t length, const char* word) {
    const int32_t n = static_cast<int32_t>(std::strlen(word));
    return length >= n && host_call<svc::strnicmp>(hv, text, word, n) == 0;
}

// Skips the six characters of "ODBC::", which the caller has already matched, and returns the
// first entry whose name begins the rest; what follows the name is not examined here, since the
// arguments are parsed separately.
catalog_function recognise(const host_vector* hv, const char* text, int32_t length) {
    for (const named_function& f : k_functions)
        if (begins_nocase(hv, text + 6, length - 6, f.name)) return f.function;
    return catalog_function::none;
}

struct keyword {
    const char* word;
    uint32_t value;
};
// The ODBC values SQLSpecialColumns takes for its identifier type, scope and nullable arguments,
// chosen by word.
constexpr keyword k_identifier_types[] = {{"ROWVER", 2}, {"BEST", 1}};
constexpr keyword k_scopes[] = {{"CURROW", 0}, {"TRANSACTION", 1}, {"SESSION", 2}};
constexpr keyword k_nullables[] = {{"NULLABLE", 1}, {"NO_NULLS", 0}};

// Gives the value of the first keyword that begins the text, ignoring case; with no match *out is
// left unchanged. Because it is a prefix test, "sessionx" also yields 2.
template <size_t N>
bool keyword_value(const host_vector* hv, const char* text, int32_t length, const keyword (&set)[N], uint32_t* out) {
    for (const keyword& k : set)
        if (begins_nocase(hv, text, length, k.word)) {
            *out = k.value;
            return true;
        }
    return false;
}

// An argument counts as absent when its text is null or its length is zero or negative; arg and
// len then give a null pointer and 0 together, so the ODBC call gets a matching pair.
const char* arg(const catalog_args& a, int n) { return a.text[n] && a.length[n] > 0 ? a.text[n] : nullptr; }
int32_t len(const catalog_args& a, int n) { return a.text[n] && a.length[n] > 0 ? a.length[n] : 0; }

// The failure of the catalog call or of the statement allocation. An
// answer 1 of DRAVELLO's error service makes the call succeed; the open then
// reads an empty result.
int32_t fail(settings_call& c, stmt_rec* read, int32_t status) {
    // The error service's answer decides the outcome: 1 drops the handle, marks the result empty
    // and succeeds; 0 returns status with the message as parameter; any other answer is returned
    // as it is, with the handle kept.
    const int32_t reported = c.report();
    const bool drop = reported == 1 || (reported == 0 && status == DBU_CATALOG_CALL);
    // After a failed allocation hstmt is already null, so only a failed catalog call frees a
    // handle here; clearing it makes the next call allocate afresh.
    if (drop && read->hstmt) {
        diag_record quiet{};
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, read->hstmt, FREE_DROP, c.ctx->statement_number,
                                        &quiet);
        read->hstmt = nullptr;
    }
    if (reported == 1) {
        read->flags |= READ_EMPTY_RESULT;
        return 0;
    }
    if (reported != 0) return reported;
    c.message_as_param();
    return status;
}

// Passes each text and length pair in the order of the ODBC function's parameters, an absent one
// as null with length 0. Special columns, data sources and DBMS information never reach this
// switch.
int32_t call_function(settings_call& c, void* h, catalog_function f, const catalog_args& a) {
    const host_vector* hv = c.hv;
    stmt_ctx* ctx = c.ctx;
    diag_record* d = &c.diag;
    switch (f) {
    case catalog_function::tables:
        return odbc_call<ov_tables_fn>(hv, OV_SQLTABLES, ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1), arg(a, 2),
                                       len(a, 2), arg(a, 3), len(a, 3), d);
    case catalog_function::columns:
        return odbc_call<ov_columns_fn>(hv, OV_SQLCOLUMNS, ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1),
                                        arg(a, 2), len(a, 2), arg(a, 3), len(a, 3), d);
    case catalog_function::column_privileges:
        return odbc_call<ov_columnprivileges_fn>(hv, OV_SQLCOLUMNPRIVILEGES, ctx, h, arg(a, 0), len(a, 0), arg(a, 1),
                                                 len(a, 1), arg(a, 2), len(a, 2), arg(a, 3), len(a, 3), d);
    case catalog_function::foreign_keys:
        return odbc_call<ov_foreignkeys_fn>(hv, OV_SQLFOREIGNKEYS, ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1),
                                            arg(a, 2), len(a, 2), arg(a, 3), len(a, 3), arg(a, 4), len(a, 4),
                                            arg(a, 5), len(a, 5), d);
    case catalog_function::primary_keys:
        return odbc_call<ov_primarykeys_fn>(hv, OV_SQLPRIMARYKEYS, ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1),
                                            arg(a, 2), len(a, 2), d);
    case catalog_function::procedure_columns:
        return odbc_call<ov_procedurecolumns_fn>(hv, OV_SQLPROCEDURECOLUMNS, ctx, h, arg(a, 0), len(a, 0), arg(a, 1),
                                                 len(a, 1), arg(a, 2), len(a, 2), arg(a, 3), len(a, 3), d);
    case catalog_function::procedures:
        return odbc_call<ov_procedures_fn>(hv, OV_SQLPROCEDURES, ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1),
                                           arg(a, 2), len(a, 2), d);
    case catalog_function::statistics:
        return odbc_call<ov_statistics_fn>(hv, OV_SQLSTATISTICS, ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1),
                                           arg(a, 2), len(a, 2), INDEX_ALL, ENSURE, d);
    case catalog_function::table_privileges:
        return odbc_call<ov_tableprivileges_fn>(hv, OV_SQLTABLEPRIVILEGES, ctx, h, arg(a, 0), len(a, 0), arg(a, 1),
                                                len(a, 1), arg(a, 2), len(a, 2), d);
    case catalog_function::type_info:
        return odbc_call<ov_gettypeinfo_fn>(hv, OV_SQLGETTYPEINFO, h, ALL_TYPES, d);
    default:
        return -1;
    }
}

}  // namespace

int32_t run_catalog_function(stmt_ctx* ctx, catalog_function function, const catalog_args& args) {
    settings_call c(ctx);
    stmt_rec* read = c.state->read_stmt;
    // Cleared first so that an empty result excused by an earlier failure does not carry over.
    read->flags &= ~READ_EMPTY_RESULT;
    // A handle is allocated only when the read statement has none and DUMMY_CONNECT is not YES; a
    // handle that already exists is reused for the new result.
    if (!read->hstmt && !option_is_word(option_pick(nullptr, NO_ENTRY, c.libname, LIB_DUMMY_CONNECT), "YES")) {
        const int32_t rc = odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc,
                                                             &read->hstmt, ctx->statement_number, &c.diag);
        if (!odbc_ok(rc)) {
            read->hstmt = nullptr;
            return fail(c, read, DBU_CATALOG_STMT);
        }
        const int32_t set = setstop(ctx);
        // If setstop fails, the new handle is dropped so the next call starts clean, and its
        // status is returned without going through the error service.
        if (set != 0) {
            diag_record quiet{};
            (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, read->hstmt, FREE_DROP,
                                            ctx->statement_number, &quiet);
            read->hstmt = nullptr;
            return set;
        }
    }
    // Neither makes an ODBC call here: the flag tells the fetch to build the data-source rows or
    // the DBMS information rows.
    if (function == catalog_function::data_sources) {
        read->flags |= READ_DATA_SOURCES;
        return 0;
    }
    if (function == catalog_function::dbms_info) {
        read->flags |= READ_DBMS_INFO;
        return 0;
    }
    int32_t rc = 0;
    // Arguments 0, 4 and 5 are the identifier type, scope and nullable keywords and must be
    // present; 1 to 3 are catalog, schema and table and may be absent.
    if (function == catalog_function::special_columns) {
        uint32_t identifier = 0, scope = 0, nullable = 0;
        if (!arg(args, 0) || !arg(args, 4) || !arg(args, 5)) {
            host_call<svc::set_msg_params>(c.hv, 1, "\"", 1);
            return DBU_CATALOG_KEYWORD;
        }
        const struct {
            int n;
            bool ok;
        } checks[] = {
            {0, keyword_value(c.hv, args.text[0], args.length[0], k_identifier_types, &identifier)},
            {4, keyword_value(c.hv, args.text[4], args.length[4], k_scopes, &scope)},
            {5, keyword_value(c.hv, args.text[5], args.length[5], k_nullables, &nullable)},
        };
        // All three lookups run when the array is built. The first failure in the order
        // identifier, scope, nullable is reported with its own text: "BEST", "SESSION", "MAYBE"
        // reports "MAYBE".
        for (const auto& k : checks)
            if (!k.ok) {
                host_call<svc::set_msg_params>(c.hv, 1, args.text[k.n], args.length[k.n]);
                return DBU_CATALOG_KEYWORD;
            }
        rc = odbc_call<ov_specialcolumns_fn>(c.hv, OV_SQLSPECIALCOLUMNS, ctx, read->hstmt, identifier, arg(args, 1),
                                             len(args, 1), arg(args, 2), len(args, 2), arg(args, 3), len(args, 3),
                                             scope, nullable, &c.diag);
    } else {
        rc = call_function(c, read->hstmt, function, args);
    }
    if (odbc_ok(rc)) return 0;
    return fail(c, read, DBU_CATALOG_CALL);
}

int32_t duodbccat(stmt_ctx* ctx, const char* text, int32_t length) {
    settings_call c(ctx);
    // Refuses a missing state, read statement or record, a null text or a negative length before
    // anything is changed.
    if (!c.state || !c.state->read_stmt || !c.record || !text || length < 0) return HOST_EBADARG;
    stmt_rec* read = c.state->read_stmt;
    dbms_vector* vector = c.conn->vector;
    int32_t rc = vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&read->sql);
    if (rc == 0) rc = setconloc(ctx);
    if (rc != 0) return rc;

    if (!begins_nocase(c.hv, text, length, "ODBC::")) {
        // For an input open that keeps its read buffers on a DB2 read-only DBMS, the text is
        // appended as written and then followed by a blank, FOR and the engine's read-only
        // keyword.
        if ((ctx->open_flags & OPEN_INPUT) && (ctx->second_flags & CTX2_KEEP_READ_BUFFERS) &&
            (c.dbms_type() & DBMS_DB2_READONLY)) {
            const eng_keyword_pieces* kw = eng_keywords(vector);
            const auto* engine = static_cast<const engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE));
            const auto append = vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND);
            rc = append(text, length, &read->sql);
            if (rc == 0) rc = append(kw->blank.text, kw->blank.length, &read->sql);
            if (rc == 0) rc = append(kw->for_.text, kw->for_.length, &read->sql);
            if (rc == 0) rc = append(engine->kw_read_only.text, engine->kw_read_only.length, &read->sql);
            return rc;
        }
        return vector->op<eng_table_stmt_fn>(SLOT_ENG_TABLE_STMT)(&read->sql, text, length);
    }

    const catalog_function function = recognise(c.hv, text, length);
    if (function == catalog_function::none) {
        // An unknown function drops any handle left from an earlier list, so no old result can be
        // fetched.
        if (read->hstmt) {
            diag_record quiet{};
            (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, read->hstmt, FREE_DROP,
                                            ctx->statement_number, &quiet);
            read->hstmt = nullptr;
        }
        return DBU_CATALOG_NAME;
    }
    // The arguments as the user wrote them. One that is there but cannot be
    // passed (too long, its closing quote missing) is refused: passed as
    // null, the catalog call would read it as "all".
    char fields[6][ODBC_ARG_MAX + 1];
    catalog_args args;
    for (int n = 0; n < 6; ++n) {
        // got goes in as the field's capacity, with one byte of the array beyond it, and comes
        // back as the argument's length; 0 leaves the slot absent.
        int32_t got = ODBC_ARG_MAX;
        const odbc_arg_state state = odbc_catalog_arg_state(text, length, fields[n], &got, n);
        if (state == odbc_arg_state::unusable) {
            // The whole text becomes the message parameter, since the one argument could not be
            // taken out.
            host_call<svc::set_msg_params>(c.hv, 1, text, length);
            return DBU_CATALOG_ARGUMENT;
        }
        if (got > 0) {
            args.text[n] = fields[n];
            args.length[n] = got;
        }
    }
    return run_catalog_function(ctx, function, args);
}
