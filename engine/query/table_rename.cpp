// durnmm: renames the open's table. The statement form is the data
// source's; the open is left naming the new table.
#include <cstring>
#include <string>

#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/direct_exec.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/table_manage.h"

namespace {

// durnmm refuses these data source types with DBU_NORENAME before any SQL is built.
constexpr uint32_t NO_RENAME = DBMS_ACCESS | DBMS_EXCEL | DBMS_TEXT;
// These data sources get the sp_rename form. ALTER_RENAME_KIND and SQLite get ALTER TABLE ...
// RENAME TO.
constexpr uint32_t SP_RENAME_KIND = DBMS_SQLSERVER | DBMS_SYBASE;
constexpr uint32_t ALTER_RENAME_KIND = DBMS_NETEZZA | DBMS_POSTGRESQL;

// A pointer and a length. The text is copied by length, so it need not be zero-terminated.
struct name_text {
    const char* text;
    int32_t length;
};

// SQLite has no type bit of its own; it renames as PostgreSQL does.
bool renames_by_alter_table(const dbms_info* info) {
    if (!info) return false;
    if (info->dbms_type & ALTER_RENAME_KIND) return true;
    // Comparing 7 bytes includes the terminator of "SQLite", so only a name exactly "SQLite"
    // matches, not "SQLite3".
    return std::strncmp(info->dbms_name, "SQLite", 7) == 0;
}

// The long text is used only when all three hold: the connection's name form has NAME_FORM_LONG,
// the name carries RENAME_LONG_FORM, and long_text is set. Otherwise the short length is clamped
// to 0..RENAME_SHORT_NAME_BYTES; for example -1 gives 0.
name_text pick_form(const rename_name& n, const conn_block* conn) {
    const bool long_switch = conn->name_form && (*conn->name_form & NAME_FORM_LONG);
    if (long_switch && (n.flags & RENAME_LONG_FORM) && n.long_text) return {n.long_text, n.long_length};
    const int32_t length = n.short_length < 0 ? 0 : (n.short_length > RENAME_SHORT_NAME_BYTES ? RENAME_SHORT_NAME_BYTES
                                                                                              : n.short_length);
    return {n.short_text, length};
}

// Makes the open name this table: a zero-terminated copy from the open's
// pool (released with the context) becomes its table name and DBMS name.
int32_t name_the_table(stmt_ctx* ctx, name_text name) {
    // The extra byte holds the terminator.
    auto* copy = static_cast<char*>(pool_alloc(ctx->pool, name.length + 1, POOL_ZERO));
    if (!copy) return X_ENOMEM;
    std::memcpy(copy, name.text, static_cast<size_t>(name.length));
    copy[name.length] = '\0';
    // All three name fields point at the one copy, so append_qualified_name writes whichever name
    // was set last.
    ctx->table_name = copy;
    ctx->table_name_length = name.length;
    ctx->dbms_table_name = copy;
    ctx->dbms_table_name_length = name.length;
    ctx->table_name_slot = copy;
    return 0;
}

// Each statement form is built into sql. Every step runs only while rc is 0, so the first failing
// status is returned. The name_the_table calls between the steps switch the open from the old name
// to the new one, so that qualified() writes each in turn.
struct rename_writer {
    settings_call& c;
    local_sql& sql;
    name_text old_name;
    name_text new_name;

    const eng_keyword_pieces* kw() const { return eng_keywords(c.conn->vector); }
    const engine_ctx* engine() const { return static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE)); }
    int32_t put(const eng_keyword& k) const { return sql.writer().put(k); }
    template <int N>
    int32_t put(const keyword_piece<N>& k) const { return sql.writer().put(k); }
    int32_t qualified() const { return append_qualified_name(c.ctx, sql.buffer()); }
    int32_t name(const char* text, int32_t length, uint32_t mode) const {
        return dbms_name_append(c.conn, c.libname, c.dataset, text, length, mode, sql.buffer(), c.ctx->open_flags);
    }

    // RENAME [TABLE|VIEW] old TO new, the new name qualified or alone.
    int32_t rename_to(bool table_word, bool view, bool new_alone) const {
        int32_t rc = put(kw()->rename);
        if (rc == 0 && (table_word || view)) rc = view ? put(engine()->kw_view) : put(kw()->table);
        // The open names the old table while qualified() writes it.
        if (rc == 0) rc = name_the_table(c.ctx, old_name);
        if (rc == 0) rc = qualified();
        if (rc == 0) rc = put(kw()->blank);
        if (rc == 0) rc = put(kw()->to);
        // The DB2 form writes the new name alone and leaves the open naming
        // the old table.
        if (rc == 0 && new_alone) return name(new_name.text, new_name.length, NAME_TABLE);
        // From here on the open names the new table.
        if (rc == 0) rc = name_the_table(c.ctx, new_name);
        if (rc == 0) rc = qualified();
        return rc;
    }

    int32_t alter_table() const {
        int32_t rc = put(engine()->kw_alter_table);
        if (rc == 0) rc = name_the_table(c.ctx, old_name);
        if (rc == 0) rc = qualified();
        if (rc == 0) rc = put(kw()->blank);
        if (rc == 0) rc = put(kw()->rename);
        if (rc == 0) rc = put(kw()->to);
        // The new name of ALTER TABLE ... RENAME TO cannot carry a schema.
        if (rc == 0) rc = name_the_table(c.ctx, new_name);
        // The new name is written alone through the name writer, not qualified, yet the open is
        // left naming it.
        if (rc == 0) rc = name(new_name.text, new_name.length, NAME_TABLE);
        return rc;
    }

    // SP_RENAME old, new: each argument quoted as a whole when names are
    // kept as given (the name writer doubles any quote inside), else each
    // name written as the name writer writes table names.
    int32_t sp_rename() const {
        // Both names are written quoted as a whole when either the libname's keep-table-names
        // entry or the dataset's entry 18 reads YES.
        const bool quoted = dravello_is(dravello_entry_at(c.libname, DVL_KEEP_TABLE_NAMES), "YES") ||
                            dravello_is(dravello_entry_at(c.dataset, 18), "YES");
        const char* schema = nullptr;
        int32_t schema_length = 0;
        (void)option_text(option_pick(c.dataset, DS_SCHEMA, c.libname, LIB_SCHEMA), &schema, &schema_length);
        // A schema comes only from DS_SCHEMA or LIB_SCHEMA. It is written only when it is
        // non-empty, info is given and schema_usage has bit 0x4.
        const bool with_schema = schema && schema_length > 0 && c.info && (c.info->schema_usage & 0x4);
        int32_t rc = put(engine()->kw_sp_rename);
        if (rc == 0) rc = name_the_table(c.ctx, old_name);
        constexpr uint32_t BARE = NAME_TABLE | NAME_SCHEMA_PART;
        constexpr uint32_t WHOLE = NAME_QUOTE | NAME_SCHEMA_PART;
        if (rc == 0 && quoted) {
            std::string argument;
            // For example, schema dbo and old name T 1 become the one argument dbo.T 1.
            if (with_schema) argument.assign(schema, static_cast<size_t>(schema_length)).append(".");
            argument.append(old_name.text, static_cast<size_t>(old_name.length));
            rc = name(argument.data(), static_cast<int32_t>(argument.size()), WHOLE);
        } else if (rc == 0) {
            // Unquoted, the schema and the old name are written as two names, with a "." between.
            if (with_schema) {
                rc = name(schema, schema_length, BARE);
                if (rc == 0) rc = sql.writer().put(".", 1);
            }
            if (rc == 0) rc = name(old_name.text, old_name.length, BARE);
        }
        if (rc == 0) rc = put(kw()->comma);
        if (rc == 0) rc = put(kw()->blank);
        // The new name never carries the schema.
        if (rc == 0) rc = name_the_table(c.ctx, new_name);
        if (rc == 0) rc = name(new_name.text, new_name.length, quoted ? WHOLE : BARE);
        return rc;
    }

    // The reset empties the buffer first, so the Teradata retry replaces the failed statement
    // rather than appending to it. The checks run in order: Oracle gets RENAME old TO new without
    // the TABLE word; then sp_rename; then ALTER TABLE; then DB2's RENAME TABLE with the new name
    // alone; and every other type gets RENAME TABLE, or RENAME VIEW when view is set.
    int32_t write(bool view) const {
        const uint32_t type = c.dbms_type();
        int32_t rc = sql.reset();
        if (rc != 0) return rc;
        if (type & DBMS_ORACLE) return rename_to(false, false, false);
        if (type & SP_RENAME_KIND) return sp_rename();
        if (renames_by_alter_table(c.info)) return alter_table();
        if (type & DBMS_DB2) return rename_to(true, false, true);
        return rename_to(true, view, false);
    }
};

}  // namespace

int32_t durnmm(stmt_ctx* ctx, rename_request* request) {
    settings_call c(ctx);
    const name_text old_name = pick_form(request->old_name, c.conn);
    const name_text new_name = pick_form(request->new_name, c.conn);
    c.trace("%s: Enter durnmm, old name=%.*s, new name=%.*s", "SQLSRV", old_name.length, old_name.text,
            new_name.length, new_name.text);
    // The entry trace is written even when the call is refused here.
    if (!c.record || !c.state) return DBU_EXECUTE;
    if (c.dbms_type() & NO_RENAME) return DBU_NORENAME;

    local_sql sql(c.conn->vector);
    const rename_writer w{c, sql, old_name, new_name};
    // A failure to set up the local SQL buffer stops the call before anything is written.
    int32_t status = sql.status();
    if (status == 0) status = w.write(false);
    if (status == 0) {
        status = exec_with_autocommit(ctx, sql.buffer()->text);
        // Only Teradata retries: a failed RENAME TABLE is tried again as RENAME VIEW.
        if (status != 0 && (c.dbms_type() & DBMS_TERADATA)) {
            c.trace("%s: Inside durnmm, RENAME TABLE failed...trying RENAME VIEW.", "SQLSRV");
            status = w.write(true);
            if (status == 0) status = exec_with_autocommit(ctx, sql.buffer()->text);
        }
        // keep_exec_failure runs only after a failed execution, never after a failure to build the
        // statement.
        if (status != 0) keep_exec_failure(ctx);
    }
    c.trace("%s: Exit durnmm, rc = 0x%.8x", "SQLSRV", rc_word(status));
    return status;
}
