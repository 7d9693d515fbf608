/*
 * Works out the catalog and schema that a table or index list asks for, and drops the read
 * statement's handle before a new list is made. The catalog comes from QUALIFIER and the schema
 * from the default schema, the user name or SCHEMA, each only when the data source's usage bits
 * allow that part.
 */
#include "engine/query/catalog_scope.h"

#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/core/settings_call.h"
#include "engine/query/dravello_opts.h"

namespace {

constexpr int DVL_TEMP_TABLES = 30;  // YES: SCHEMA does not narrow the lists

std::string text_of(const optentry* entry) {
    const char* text = nullptr;
    int32_t length = 0;
    if (!option_text(entry, &text, &length) || !text || length <= 0) return {};
    return std::string(text, static_cast<size_t>(length));
}

}  // namespace

catalog_scope catalog_scope_of(const settings_call& c, int32_t usage_bit, bool default_schema_first) {
    catalog_scope scope;
    const dbms_info* info = c.info;
    // Schema order: default schema, then user name, then a given SCHEMA that overrides both unless
    // DVL_TEMP_TABLES is YES; with no schema usage only the catalog is set.
    if (info && (info->catalog_usage & usage_bit))
        scope.catalog = text_of(option_pick(c.dataset, DS_QUALIFIER, c.libname, LIB_QUALIFIER));
    if (!info || !(info->schema_usage & usage_bit)) return scope;
    if (default_schema_first) scope.schema = text_of(option_pick(nullptr, NO_ENTRY, c.libname, LIB_DEFAULT_SCHEMA));
    if (scope.schema.empty() && c.record && c.record->uid.text && c.record->uid.length > 0)
        scope.schema.assign(c.record->uid.text, static_cast<size_t>(c.record->uid.length));
    if (!dravello_is(dravello_entry_at(c.libname, DVL_TEMP_TABLES), "YES")) {
        const std::string given = text_of(option_pick(c.dataset, DS_SCHEMA, c.libname, LIB_SCHEMA));
        if (!given.empty()) scope.schema = given;
    }
    return scope;
}

void drop_read_handle(settings_call& c) {
    stmt_rec* read = c.state->read_stmt;
    if (!read->hstmt) return;
    // SQLFreeStmt option 0 closes the cursor, then option 1 frees the handle; both diagnostics are
    // thrown away.
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, read->hstmt, 0, c.ctx->statement_number, &quiet);
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, read->hstmt, 1, c.ctx->statement_number, &quiet);
    read->hstmt = nullptr;
}
