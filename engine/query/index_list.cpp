// duqidx and dufmidx: the index list of a table (SQLStatistics on the read
// statement) and one key part of the index the host picked.
#include <cstring>
#include <string>

#include "host/column_lookup.h"
#include "engine/core/settings_call.h"
#include "engine/query/catalog_ops.h"
#include "engine/query/catalog_scope.h"
#include "records/col_desc.h"
#include "engine/query/column_record.h"
#include "engine/query/describe_flags.h"
#include "engine/text/text_padded.h"
#include "host/host_objects.h"

namespace {

constexpr int32_t USAGE_INDEX_DEFINITION = 0x8;
// These are the unique and reserved arguments of SQLStatistics: every index, and statistics that
// need not be current.
constexpr uint32_t INDEX_ALL = 1, QUICK = 0;

// Drops trailing blanks and NULs. For example, "IX1  " of length 5 gives 3.
int32_t trimmed(const char* text, int32_t length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

// A copy of the text in the statement's pool, the pool its owner.
bool copy_into(host_pool* pool, counted_text* out, const char* text, int32_t length) {
    auto* copy = static_cast<char*>(pool_alloc(pool, length + 1, POOL_ZERO));
    if (!copy) return false;
    if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
    out->text = copy;
    out->length = length;
    out->capacity = length + 1;
    out->owner = pool;
    return true;
}

// The text bound to a result column of the read statement's current row.
bool current_value(const stmt_state* state, int32_t number, const char** text, int32_t* length) {
    // Column numbers start at 1. The lookup fails without a read statement, with too few columns,
    // or with no bound buffer.
    const col_list* cols = state->read_stmt ? state->read_stmt->columns : nullptr;
    if (!cols || cols->count < number || !cols->entries) return false;
    const col_desc& e = cols->entries[number - 1];
    if (!e.param_value) return false;
    *text = static_cast<const char*>(e.param_value);
    const int64_t room = e.octet_length > 0 ? e.octet_length : 0;
    *length = static_cast<int32_t>(strnlen(*text, static_cast<size_t>(room)));
    return true;
}

}  // namespace

// Replaces the read statement's handle with a fresh one and runs SQLStatistics on it for the table
// in the catalog scope. On success the read record is flagged READ_INDEX_LIST.
int32_t duqidx(stmt_ctx* ctx, const counted_text* table) {
    settings_call c(ctx);
    if (!c.state || !c.state->read_stmt || !c.record || !table) return HOST_EBADARG;
    c.trace("%s: Enter duqidx, table is %.*s, statement %d, connection %d", "SQLSRV", table->length, table->text,
            ctx->statement_number, c.conn->connection_number);
    stmt_rec* read = c.state->read_stmt;
    const catalog_scope scope = catalog_scope_of(c, USAGE_INDEX_DEFINITION, false);
    drop_read_handle(c);
    int32_t rc = odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &read->hstmt,
                                                   ctx->statement_number, &c.diag);
    if (odbc_ok(rc)) {
        // An empty catalog or schema is traced as NULL and passed to SQLStatistics as a null
        // pointer.
        c.trace("%s: Inside duqidx, catalog is %.*s, schema is %.*s", "SQLSRV",
                scope.catalog.empty() ? 4 : static_cast<int32_t>(scope.catalog.size()),
                scope.catalog.empty() ? "NULL" : scope.catalog.c_str(),
                scope.schema.empty() ? 4 : static_cast<int32_t>(scope.schema.size()),
                scope.schema.empty() ? "NULL" : scope.schema.c_str());
        rc = odbc_call<ov_statistics_fn>(c.hv, OV_SQLSTATISTICS, ctx, read->hstmt,
                                         scope.catalog.empty() ? nullptr : scope.catalog.c_str(),
                                         static_cast<int32_t>(scope.catalog.size()),
                                         scope.schema.empty() ? nullptr : scope.schema.c_str(),
                                         static_cast<int32_t>(scope.schema.size()), table->text, table->length,
                                         INDEX_ALL, QUICK, &c.diag);
    } else {
        // A failed allocation clears the handle, so the failure path below frees nothing.
        read->hstmt = nullptr;
    }
    if (odbc_ok(rc)) {
        read->flags |= READ_INDEX_LIST;
        c.trace("%s: Exit du, rc = SUCCESS", "SQLSRV");
        return 0;
    }
    if (read->hstmt) {
        // The drop must not overwrite the failure's diagnostics.
        diag_record quiet{};
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, read->hstmt, 1, ctx->statement_number, &quiet);
        read->hstmt = nullptr;
    }
    // The error service's status comes first; otherwise DBU_STATERR is answered with the message
    // as its substitution text.
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    c.trace("%s: Exit du, rc = DBU_STATERR", "SQLSRV");
    return DBU_STATERR;
}

// Fills one key part. Names the caller gives take precedence. Without an index name, the index and
// column names come from columns 6 and 9 of the read statement's current row, which are INDEX_NAME
// and COLUMN_NAME in an SQLStatistics result.
int32_t dufmidx(stmt_ctx* ctx, key_part* part, const counted_text* index_name, const counted_text* column_name,
                table_desc* table) {
    settings_call c(ctx);
    c.trace("%s: Enter dufmidx", "SQLSRV");
    if (!part || !table) return HOST_EBADARG;
    const char* index = nullptr;
    int32_t index_length = 0;
    const char* column = nullptr;
    int32_t column_length = 0;
    if (index_name && index_name->text) {
        index = index_name->text;
        index_length = index_name->length;
        // A column name is taken only together with an index name. A null column_name leaves the
        // column unset, which ends in DBI_DBKEY_ER.
        if (column_name) {
            column = column_name->text;
            column_length = column_name->length;
        }
    } else if (!c.state || !current_value(c.state, 6, &index, &index_length) ||
               !current_value(c.state, 9, &column, &column_length)) {
        c.trace("%s: Exit dufmidx with rc = DBI_DBKEY_ER", "SQLSRV");
        return DBI_DBKEY_ER;
    }
    // The index name is trimmed on both paths. For example, "PK_T  " is stored as "PK_T".
    if (!copy_into(ctx->pool, &part->index_name, index, trimmed(index, index_length))) return X_ENOMEM;

    // A name given with its length is the whole name ("x " is not "x");
    // the key values' record holds names padded with blanks. The column is
    // the one so spelled, else the only one alike ignoring case.
    if (!(index_name && index_name->text)) column_length = column ? trimmed(column, column_length) : 0;
    int32_t i = -1;
    // Only the table's visible columns are searched. A column with no record or an empty name
    // compares as an empty name.
    if (column && column_length >= 0 &&
        name_among(
            table->visible_count,
            [table](int32_t k) {
                const auto* r = static_cast<const column_record*>(table->columns[k].column_record);
                return r && r->name.text && r->name.length > 0
                           ? std::string_view(r->name.text, static_cast<size_t>(r->name.length))
                           : std::string_view();
            },
            std::string_view(column, static_cast<size_t>(column_length)), &i) == name_match::found) {
        table_column& tc = table->columns[i];
        const auto* record = static_cast<const column_record*>(tc.column_record);
        if (record && record->name.text) {
            // The part's column name is copied from the table's record, so it carries the table's
            // spelling rather than the spelling given.
            if (!copy_into(ctx->pool, &part->column_name, record->name.text, record->name.length)) return X_ENOMEM;
            part->column = &tc;
            c.trace("%s: Exit dufmidx with rc = SUCCESS", "SQLSRV");
            return 0;
        }
    }
    // When no column matches, or the match has no record name, the call fails. The index name
    // already copied stays in the part.
    c.trace("%s: Exit dufmidx with rc = DBI_DBKEY_ER", "SQLSRV");
    return DBI_DBKEY_ER;
}
