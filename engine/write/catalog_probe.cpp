/*
 * Builds a catalog probe. The constructor allocates a statement on the record's hdbc and takes the
 * catalog and schema texts. Diagnostics go only to the probe's own quiet record. The destructor
 * closes and then drops the statement, but only when it was made.
 */
#include "engine/write/catalog_probe.h"

#include "engine/core/option_lookup.h"
#include "records/option_names.h"

namespace {

constexpr int32_t FREE_CLOSE = 0, FREE_DROP = 1;

void given_text(const settings_call& c, int dataset_entry, int libname_entry, const char** text, int32_t* length) {
    const char* t = nullptr;
    int32_t n = 0;
    // A failed lookup, a null text or a length of zero or less leaves the out fields as they were:
    // null and zero.
    if (!option_text(option_pick(c.dataset, dataset_entry, c.libname, libname_entry), &t, &n) || !t || n <= 0) return;
    *text = t;
    *length = n;
}

}  // namespace

catalog_probe::catalog_probe(settings_call& c) : call(c) {
    // On failure hstmt is set back to null, so made() is false and the destructor frees nothing.
    if (!odbc_ok(odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &hstmt,
                                                   c.ctx->statement_number, &quiet)))
        hstmt = nullptr;
    given_text(c, DS_QUALIFIER, LIB_QUALIFIER, &catalog, &catalog_length);
    given_text(c, DS_SCHEMA, LIB_SCHEMA, &schema, &schema_length);
}

catalog_probe::~catalog_probe() {
    if (!hstmt) return;
    // psqlODBC keeps a describe's result past a drop of a statement never
    // executed; a close first releases it.
    (void)odbc_call<ov_freestmt_fn>(call.hv, OV_SQLFREESTMT, call.conn, hstmt, FREE_CLOSE, call.ctx->statement_number,
                                    &quiet);
    (void)odbc_call<ov_freestmt_fn>(call.hv, OV_SQLFREESTMT, call.conn, hstmt, FREE_DROP, call.ctx->statement_number,
                                    &quiet);
}
