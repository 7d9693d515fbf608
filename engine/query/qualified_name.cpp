// duqualtbl: catalog, schema and table name of the open table, after the
// head of the statement. With DBCOLS the generic "SELECT * FROM " head is
// rebuilt around the user's column text.
#include "engine/query/qualified_name.h"

#include <cstring>

#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/dbms_name_append.h"

namespace {

constexpr char GENERIC_HEAD[] = "SELECT * FROM ";
// sizeof counts the terminating NUL, so the length is 14.
constexpr int32_t GENERIC_HEAD_LENGTH = sizeof GENERIC_HEAD - 1;
constexpr int32_t SCHEMA_USAGE_TABLE_DEFINITION = 0x4;

struct text_view {
    const char* text = nullptr;
    int32_t length = 0;
};

text_view value_of(const optentry* entry) {
    text_view v;
    // An option that is missing or has no text gives an empty view of length 0, and callers treat
    // that as not given.
    if (!option_text(entry, &v.text, &v.length)) return {};
    return v;
}

// The data-set value when present, else the LIBNAME value.
const optentry* either_level(const stmt_ctx* ctx, int dataset_entry, int libname_entry) {
    const optentry* ds = option_entry(&ctx->dataset_opts, dataset_entry);
    // A data-set entry that exists but is not marked present falls back to the LIBNAME entry.
    if (ds && ds->present) return ds;
    return option_entry(&ctx->conn->libname_opts, libname_entry);
}

struct name_writer {
    stmt_ctx* ctx;
    sql_buffer* sql;
    eng_sqlbuf_append_fn append;
    // Each part goes through dbms_name_append with the LIBNAME options, the data-set options and
    // the open flags, and mode tells which part it is.
    int32_t name(const char* text, int32_t length, uint32_t mode) const {
        return dbms_name_append(ctx->conn, &ctx->conn->libname_opts, &ctx->dataset_opts, text, length, mode, sql,
                                ctx->open_flags);
    }
    int32_t point() const { return append(".", 1, sql); }
};

int32_t rebuild_for_dbcols(stmt_ctx* ctx, sql_buffer* sql, eng_sqlbuf_append_fn append) {
    const text_view dbcols = value_of(option_entry(&ctx->dataset_opts, DS_DBCOLS));
    // Only a SQL text that still begins with the generic head is rebuilt. When DBCOLS is empty or
    // the head differs, nothing changes and the result is 0.
    if (dbcols.length <= 0 || !sql->text || sql->length < GENERIC_HEAD_LENGTH ||
        std::memcmp(sql->text, GENERIC_HEAD, GENERIC_HEAD_LENGTH) != 0)
        return 0;
    dbms_vector* vector = ctx->conn->vector;
    const eng_keyword_pieces* kw = eng_keywords(vector);
    // The buffer is reset and refilled with the engine's SELECT, the DBCOLS text, a blank and
    // FROM. The first step that fails stops the chain with its status.
    int32_t rc = vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(sql);
    if (rc == 0) rc = append(kw->select.text, kw->select.length, sql);
    if (rc == 0) rc = append(dbcols.text, dbcols.length, sql);
    if (rc == 0) rc = append(kw->blank.text, kw->blank.length, sql);
    if (rc == 0) rc = append(kw->from.text, kw->from.length, sql);
    return rc;
}

}  // namespace

int32_t duqualtbl(stmt_ctx* ctx, sql_buffer* sql) {
    dbms_vector* vector = ctx->conn->vector;
    const auto append = vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND);
    const name_writer w{ctx, sql, append};
    const auto* record = static_cast<const dbconstr*>(ctx->conn->pdbconstr);
    const dbms_info* info = record ? record->dbms_info : nullptr;
    const uint32_t dbms = info ? info->dbms_type : 0;
    const bool sqlserver = (dbms & DBMS_SQLSERVER) != 0;
    const bool temporary = (ctx->second_flags & CTX2_TEMPORARY_TABLE) != 0;

    // This runs before any name part, so the qualified name always follows the head, whether it
    // was rebuilt or left as the caller wrote it.
    int32_t rc = rebuild_for_dbcols(ctx, sql, append);
    if (rc != 0) return rc;

    // The catalog and schema parts are written as well as they go; only the
    // table name's status counts, but for a part that cannot be written at
    // all: without it the reference would name another table.
    const text_view catalog = value_of(either_level(ctx, DS_QUALIFIER, LIB_QUALIFIER));
    // A temporary table never gets a catalog part.
    const bool catalog_written = catalog.length > 0 && !temporary;
    if (catalog_written) {
        if (const int32_t rc = w.name(catalog.text, catalog.length, NAME_CATALOG_PART | NAME_TABLE); name_refused(rc))
            return rc;
        (void)w.point();
    }

    const optentry* ds_schema = option_entry(&ctx->dataset_opts, DS_SCHEMA);
    const text_view schema = value_of(either_level(ctx, DS_SCHEMA, LIB_SCHEMA));
    // A temporary table without a data-set SCHEMA ignores any LIBNAME schema. On DB2 it gets the
    // engine's session word as its schema, and elsewhere it gets no schema.
    if (temporary && !(ds_schema && ds_schema->present)) {
        if (dbms & DBMS_DB2) {
            const auto* engine = static_cast<const engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE));
            (void)w.name(engine->kw_session.text, engine->kw_session.length, NAME_TABLE | NAME_OWN_WORD);
            (void)w.point();
        }
    } else if (sqlserver && catalog_written && schema.length <= 0) {
        (void)w.point();  // catalog..name
    } else if (schema.length > 0) {
        // Without dbms_info the schema is always written. With dbms_info, it is written only when
        // schema_usage includes the table-definition bit.
        const int32_t usage = info ? info->schema_usage : -1;
        if (usage == -1 || (usage & SCHEMA_USAGE_TABLE_DEFINITION)) {
            if (const int32_t rc = w.name(schema.text, schema.length, NAME_SCHEMA_PART | NAME_TABLE); name_refused(rc))
                return rc;
            (void)w.point();
        }
    }

    // On SQL Server a temporary table's name gets the temp prefix. The status of this last write
    // is the function's result.
    const uint32_t mode = temporary && sqlserver ? (NAME_TEMP_PREFIX | NAME_TABLE) : NAME_TABLE;
    return w.name(ctx->dbms_table_name, ctx->dbms_table_name_length, mode);
}
