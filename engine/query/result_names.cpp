// ducolname and duclnam: the names of described columns read back, the
// second one written into SQL text with the sort decorations of the sort
// method "ZOR".
#include "engine/query/column_record.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/describe_call.h"
#include "engine/query/describe_flags.h"
#include "engine/query/result_describe.h"
#include "host/module_globals.h"

namespace {

void number_as_param(const host_vector* hv, int32_t* number) { host_call<svc::set_msg_params>(hv, 1, number, 4); }

// Column numbers are 1-based and must lie within the visible columns of
// the description; one outside would read past the column array.
bool number_in(const table_desc* table, int32_t number) {
    return table && table->columns && number >= 1 && number <= table->visible_count;
}

const column_record* record_of(const table_desc* table, int32_t number) {
    return static_cast<const column_record*>(table->columns[number - 1].column_record);
}

}  // namespace

int32_t ducolname(table_desc* table, int32_t number, counted_text* name) {
    const column_record* r = number_in(table, number) ? record_of(table, number) : nullptr;
    if (!r) {
        number_as_param(module_host(), &number);
        return DBU_BADCOLNUM;
    }
    name->text = r->name.text;
    name->length = r->name.length;
    name->capacity = r->name.capacity;
    return 0;
}

int32_t duclnam(stmt_ctx* ctx, int32_t number, sql_buffer* sql, uint32_t flags) {
    describe_call c(ctx);
    c.trace("%s: Enter duclnam, colnum=%d, append SQL is '%s'", "SQLSRV", number, sql && sql->text ? sql->text : "");
    const table_desc* checked = (flags & CLNAM_CHECK_SECOND) && ctx->requested_table ? ctx->requested_table : ctx->table;
    // The name comes from the open's description: the number must lie in it too.
    const column_record* r = number_in(checked, number) && number_in(ctx->table, number) ? record_of(ctx->table, number)
                                                                                          : nullptr;
    if (!r || !r->name.text) {
        number_as_param(c.hv, &number);
        return DBU_BADCOLNUM;
    }
    const bool zor = c.state && (c.state->flags & STATE_SORT_METHOD_ZOR);
    const bool db2 = zor && (c.dbms_type() & DBMS_DB2);
    const bool oracle = zor && (c.dbms_type() & DBMS_ORACLE);
    const engine_ctx* engine = c.engine();
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const sql_writer w{sql, c.conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    // The identifier writer doubles a quote inside the name; nothing else may.
    auto name = [&] {
        return dbms_name_append(c.conn, c.libname, c.dataset, r->name.text, r->name.length, NAME_COLUMN, sql,
                                ctx->open_flags);
    };

    int32_t rc = 0;
    if (db2 && (flags & (CLNAM_ASCENDING | CLNAM_DESCENDING))) rc = w.put(engine->kw_case_when);
    if (rc == 0) rc = name();
    if (rc == 0 && (flags & CLNAM_ASCENDING)) {
        if (oracle) {
            rc = w.put(engine->kw_nulls_first);
        } else if (db2) {
            rc = w.put(engine->kw_is_null_then);
            if (rc == 0) rc = w.put(engine->kw_then_0_else_1);
            if (rc == 0) rc = name();
        }
    } else if (rc == 0 && (flags & CLNAM_DESCENDING)) {
        if (db2) {
            rc = w.put(engine->kw_is_null_then);
            if (rc == 0) rc = w.put(engine->kw_then_1_else_0);
            if (rc == 0) rc = name();
        }
        if (rc == 0) rc = w.put(kw->blank);
        if (rc == 0) rc = w.put(kw->desc);
        if (rc == 0 && oracle) rc = w.put(engine->kw_nulls_last);
    }
    return rc;
}
