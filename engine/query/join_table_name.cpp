// The qualified name of a table in an implicit pass-down join, from the
// QUALIFIER and SCHEMA of the table's open (or of the join's option
// entries) and of the library. A qualifier or schema that cannot be
// written declines the join: a name without its qualifier would name
// another table.
#include <strings.h>

#include <cstring>
#include <string_view>

#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/where_passdown.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

// Index of the library option entry that, when it reads YES, marks the join's table as temporary.
constexpr int DVL_TEMP_TABLES = 30;
// Returned when the connection has no pdbconstr record, before any text is written.
constexpr int32_t NO_CONNECTION_RECORD = 221;
// Bit of dbms_info's schema_usage; name_parts looks up a library schema only when it is set.
constexpr int32_t SCHEMA_USAGE_TABLE_DEFINITION = 0x4;

template <typename... Args>
void trace(const char* format, Args... args) {
    const host_vector* hv = module_host();
    // The "SQLSRV" argument fills the format's leading %s, so each format here starts with "%s: "
    // and its own arguments follow that one.
    if (host_trace_on(hv, TRACE_DRIVER)) host_call<svc::trace_printf>(hv, format, "SQLSRV", args...);
}

// A pair without a driver table has no entries to read, so lib_text gives an empty view for it.
bool has_table(const optpair* pair) { return pair && pair->driver_table; }

// An empty view stands for failure, a null text and a non-positive length alike, so the callers'
// fallbacks test only empty().
std::string_view text_of(const optentry* entry) {
    const char* text = nullptr;
    int32_t length = 0;
    if (!option_text(entry, &text, &length) || !text || length <= 0) return {};
    return {text, static_cast<size_t>(length)};
}

std::string_view lib_text(const conn_block* conn, int entry) {
    return has_table(&conn->libname_opts) ? text_of(option_entry(&conn->libname_opts, entry)) : std::string_view();
}

// The entry's name equals the word, ignoring case and trailing blanks.
bool option_named(const passdown_join_option& o, const char* word) {
    // strnlen bounded by the field, since a full name field need not end in a terminator.
    const size_t n = strnlen(o.name, sizeof o.name);
    std::string_view name(o.name, n);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // The length test comes first, so "SCHEMAS" does not match "SCHEMA" by its first six letters.
    return name.size() == std::strlen(word) && strncasecmp(name.data(), word, name.size()) == 0;
}

// Unlike the name, the value keeps its trailing blanks.
std::string_view option_value(const passdown_join_option& o) { return {o.value, strnlen(o.value, sizeof o.value)}; }

// Fills the join's separate schema and name fields instead of its text; temporary tables are
// refused with WHR_USYN. The schema is the library's SCHEMA, else DEFAULT_SCHEMA, else UID, and
// only when the DBMS uses schemas in table definitions.
int32_t name_parts(conn_block* conn, const dbms_info* info, std::string_view table, bool temporary,
                   passdown_join_table* join) {
    if (temporary) return WHR_USYN;
    std::string_view schema;
    if (info && (info->schema_usage & SCHEMA_USAGE_TABLE_DEFINITION)) {
        schema = lib_text(conn, LIB_SCHEMA);
        if (schema.empty()) schema = lib_text(conn, LIB_DEFAULT_SCHEMA);
        if (schema.empty()) schema = lib_text(conn, LIB_UID);
    }
    // A part that does not fit its field is refused whole: cut, it would
    // name another table.
    if (schema.size() > sizeof join->schema || table.size() > sizeof join->name) return WHR_USYN;
    // Reset so that an empty schema leaves no length from an earlier call.
    join->schema_length = 0;
    if (!schema.empty()) {
        // No terminator is written; the length fields carry the sizes.
        std::memcpy(join->schema, schema.data(), schema.size());
        join->schema_length = static_cast<int32_t>(schema.size());
    }
    std::memcpy(join->name, table.data(), table.size());
    join->name_length = static_cast<int32_t>(table.size());
    // The flag is only ever set here, never cleared.
    if (!dravello_is(dravello_entry_at(&conn->libname_opts, DVL_KEEP_TABLE_NAMES), "YES")) join->flags |= JOIN_NAMES_NOT_KEPT;
    return 0;
}

}  // namespace

int32_t dudjqtb(dravello_caller* caller, const char* name, int32_t length, passdown_join_table* join) {
    // A null join is refused before its flags are read; a join flagged as having nothing to do
    // then succeeds even without a caller or connection.
    if (!join) return HOST_EBADARG;
    if (join->flags & JOIN_NOTHING_TO_DO) return 0;
    if (!caller || !caller->conn || !caller->conn->vector || !name || length < 0) return HOST_EBADARG;
    conn_block* conn = caller->conn;
    trace("%s: Enter dudjqtb, connection %d", conn->connection_number);
    const auto* record = static_cast<const dbconstr*>(conn->pdbconstr);
    if (!record) {
        trace("%s: dudjqtb returning an error because pdbconstr does not exist");
        return NO_CONNECTION_RECORD;
    }
    const dbms_info* info = record->dbms_info;
    // Without dbms_info the type is 0, so neither the DB2 nor the SQL Server choices below apply.
    const uint32_t type = info ? info->dbms_type : 0;
    const bool libname = has_table(&conn->libname_opts);
    const bool temporary = libname && dravello_is(dravello_entry_at(&conn->libname_opts, DVL_TEMP_TABLES), "YES");
    const std::string_view table(name, static_cast<size_t>(length));

    // The name is written straight into join->text, at most JOIN_TEXT_BYTES.
    sql_buffer sql{join->text, 0, JOIN_TEXT_BYTES, nullptr};
    int32_t rc = conn->vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&sql);
    // Zeroed before rc is tested, so a failed reset leaves no stale length.
    join->length = 0;
    if (rc != 0) return rc;
    // The name-parts path leaves the text empty, with length 0.
    if (libname && (join->flags & JOIN_NAME_PARTS)) return name_parts(conn, info, table, temporary, join);

    std::string_view qualifier, schema;
    const bool db2 = (type & DBMS_DB2) != 0;
    const auto* engine = static_cast<const engine_ctx*>(conn->vector->slot(SLOT_ENG_PRIVATE));
    // The engine's session keyword when there is one, else the literal SESSION; schema_mode later
    // tells it apart by its data pointer.
    const std::string_view session = engine ? std::string_view(engine->kw_session.text,
                                                               static_cast<size_t>(engine->kw_session.length))
                                            : std::string_view("SESSION");
    // An open table's dataset options take precedence over the library's. A temporary table never
    // uses the library schema: on DB2 it takes the session word, elsewhere none.
    if (join->table_open && join->table_open->ctx) {
        const optpair* dataset = &join->table_open->ctx->dataset_opts;
        qualifier = text_of(option_entry(dataset, DS_QUALIFIER));
        if (qualifier.empty()) qualifier = lib_text(conn, LIB_QUALIFIER);
        schema = text_of(option_entry(dataset, DS_SCHEMA));
        if (schema.empty()) schema = temporary ? (db2 ? session : std::string_view()) : lib_text(conn, LIB_SCHEMA);
    } else {
        // With no open table the join's own option entries are read; a later QUALIFIER or SCHEMA
        // entry overrides an earlier one, and each matched entry is marked used.
        for (int32_t i = 0; join->options && i < join->option_count; ++i) {
            passdown_join_option& o = join->options[i];
            if (option_named(o, "QUALIFIER")) {
                qualifier = option_value(o);
                o.used = 1;
            } else if (option_named(o, "SCHEMA")) {
                schema = option_value(o);
                o.used = 1;
            }
        }
        if (schema.empty()) schema = temporary ? (db2 ? session : std::string_view()) : lib_text(conn, LIB_SCHEMA);
        if (qualifier.empty()) qualifier = lib_text(conn, LIB_QUALIFIER);
    }

    const optpair* lib = &conn->libname_opts;
    const auto append = conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND);
    // Writes one name part followed by a dot. Qualifier CAT with no schema gives "CAT." and then
    // the extra dot, so the table T ends up as CAT..T.
    const auto part = [&](std::string_view text, uint32_t mode) {
        int32_t r = dbms_name_append(conn, lib, nullptr, text.data(), static_cast<int32_t>(text.size()), mode, &sql,
                                     OPEN_INPUT);
        if (r == 0) r = append(".", 1, &sql);
        return r;
    };
    // DB2's temporary schema is the driver's own word, written as it is.
    const uint32_t schema_mode =
        NAME_SCHEMA_PART | NAME_TABLE | (!schema.empty() && schema.data() == session.data() ? NAME_OWN_WORD : 0);
    if (!qualifier.empty()) {
        rc = part(qualifier, NAME_CATALOG_PART | NAME_TABLE);
        if (rc == 0) rc = schema.empty() ? append(".", 1, &sql) : part(schema, schema_mode);
    } else if (!schema.empty()) {
        rc = part(schema, schema_mode);
    }
    // Every failure of a qualifier or schema part is reported as WHR_USYN, whatever the underlying
    // code.
    if (rc != 0) {
        // Without its qualifier or schema the name would lead to another table.
        join->length = 0;
        trace("%s: Exit dudjqtb, rc = %d", WHR_USYN);
        return WHR_USYN;
    }
    uint32_t mode = NAME_TABLE;
    const bool sqlserver = (type & DBMS_SQLSERVER) != 0;
    // Only for SQL Server, a temporary table takes NAME_TEMP_PREFIX and the JOIN_NO_LOCK_HINT flag
    // adds NAME_SCHEMA_PART.
    if (temporary && sqlserver) mode |= NAME_TEMP_PREFIX;
    if (sqlserver && (join->flags & JOIN_NO_LOCK_HINT)) mode |= NAME_SCHEMA_PART;
    rc = dbms_name_append(conn, lib, nullptr, table.data(), static_cast<int32_t>(table.size()), mode, &sql, OPEN_INPUT);
    // The length is whatever the buffer holds, even when the table append failed.
    join->length = sql.length;
    trace("%s: Exit dudjqtb, rc = %d", rc);
    return rc;
}
