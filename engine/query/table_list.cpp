// duqmem: the library's table list, SQLTables with the library's catalog
// and schema on a new read statement.
#include <cstring>
#include <string>

#include "engine/core/conn_settings.h"
#include "engine/core/settings_call.h"
#include "engine/query/catalog_ops.h"
#include "engine/query/catalog_scope.h"
#include "engine/query/describe_flags.h"
#include "engine/query/search_pattern.h"

namespace {
constexpr int32_t ATTR_ACCESS_MODE = 101;
constexpr int32_t ATTR_CURRENT_CATALOG = 109;
constexpr int32_t CATALOG_BYTES = 256;
constexpr int32_t USAGE_TABLE_DEFINITION = 0x4;

// The connection's current catalog, or empty when the driver cannot say.
// A driver asked for no catalog lists the tables of every catalog it can
// see; the library's tables are those of the one it works in.
std::string current_catalog(settings_call& c) {
    char name[CATALOG_BYTES + 1] = {};
    diag_record quiet{};
    const int32_t rc = odbc_call<ov_getconnectattr_fn>(c.hv, OV_SQLGETCONNECTATTR, c.record->hdbc,
                                                       ATTR_CURRENT_CATALOG, name, CATALOG_BYTES, &quiet);
    if (!odbc_ok(rc)) return {};
    return std::string(name, strnlen(name, CATALOG_BYTES));
}
}  // namespace

int32_t duqmem(stmt_ctx* ctx) {
    settings_call c(ctx);
    if (!c.state || !c.state->read_stmt || !c.record) return HOST_EBADARG;
    c.trace("%s: Enter duqmem, statement %d, connection %d", "SQLSRV", ctx->statement_number,
            c.conn->connection_number);
    stmt_rec* read = c.state->read_stmt;
    if (c.dbms_type() & DBMS_ACCESS) {
        (void)c.set_conn_attr(ATTR_ACCESS_MODE, 1);
        (void)c.set_conn_attr(ATTR_ACCESS_MODE, 0);
        (void)setconloc(ctx);
    }
    int32_t status = c.conn->vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(&read->sql);
    if (status != 0) return status;

    catalog_scope scope = catalog_scope_of(c, USAGE_TABLE_DEFINITION, true);
    if (scope.catalog.empty() && c.info && (c.info->catalog_usage & USAGE_TABLE_DEFINITION))
        scope.catalog = current_catalog(c);
    // The schema is a pattern argument; the library's schema is a name.
    const std::string schema =
        escape_search_pattern(scope.schema.data(), static_cast<int32_t>(scope.schema.size()), search_pattern_escape(c.conn));
    drop_read_handle(c);
    read->flags &= ~READ_EMPTY_RESULT;
    int32_t rc = odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &read->hstmt,
                                                   ctx->statement_number, &c.diag);
    if (odbc_ok(rc))
        rc = odbc_call<ov_tables_fn>(c.hv, OV_SQLTABLES, ctx, read->hstmt,
                                     scope.catalog.empty() ? nullptr : scope.catalog.c_str(),
                                     static_cast<int32_t>(scope.catalog.size()), schema.empty() ? nullptr : schema.c_str(),
                                     static_cast<int32_t>(schema.size()), nullptr, 0, nullptr, 0, &c.diag);
    else
        read->hstmt = nullptr;
    if (!odbc_ok(rc)) {
        drop_read_handle(c);
        const int32_t reported = c.report();
        if (reported == 1) {
            // DRAVELLO let the failure pass: the list is empty.
            read->flags |= READ_EMPTY_RESULT;
        } else if (reported != 0) {
            return reported;
        } else {
            c.message_as_param();
            status = DBU_TABLE_LIST;
        }
    }
    read->flags |= READ_TABLE_LIST;
    c.trace("%s: Exit duqmem, rc = 0x%.8x", "SQLSRV", static_cast<uint64_t>(static_cast<uint32_t>(status)));
    return status;
}
