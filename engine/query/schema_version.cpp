#include "engine/query/schema_version.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/driver_facts.h"
#include "host/status_codes.h"
#include "records/stmt_state.h"

namespace {

// The read of sqlite_master makes the connection take in the schema as it
// now is, where the version alone would leave the prepare compiling against
// the connection's older copy of it.
constexpr char k_version_query[] =
    "SELECT schema_version, (SELECT count(*) FROM sqlite_master) FROM pragma_schema_version";
constexpr int32_t C_CHAR = 1, FREE_CLOSE = 0, FREE_DROP = 1, ROLLBACK = 1;
constexpr int16_t CB_PRESERVE = 2;

// The version plus one, or 0 when it cannot be read. The query runs on the
// open's connection: in a manual transaction its read lock then holds the
// schema until the read ends. It is prepared once an open, on the read's
// statement of its own (stmt_rec::identity_hstmt, which a read has no
// other use for): a keyed read asks again after every key's execute.
uint32_t version_mark(settings_call& c, stmt_rec* read) {
    diag_record quiet{};
    void*& hstmt = read->identity_hstmt;
    if (!hstmt) {
        if (!odbc_ok(odbc_call<ov_allochandle_stmt_fn>(c.hv, OV_SQLALLOCHANDLE_STMT, c.record->hdbc, &hstmt,
                                                       c.ctx->statement_number, &quiet))) {
            hstmt = nullptr;
            return 0;
        }
        if (!odbc_ok(odbc_call<ov_sqlprepare_fn>(c.hv, OV_SQLPREPARE, c.ctx, hstmt, k_version_query,
                                                 static_cast<int32_t>(sizeof k_version_query - 1), &quiet))) {
            (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_DROP, c.ctx->statement_number,
                                            &quiet);
            hstmt = nullptr;
            return 0;
        }
    }
    char answer[24] = {};
    int64_t answer_length = 0;
    bool ok = odbc_ok(odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, c.ctx, hstmt, &quiet));
    ok = ok && odbc_ok(odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, hstmt, 1, C_CHAR, answer, int64_t{sizeof answer},
                                                &answer_length, &quiet));
    ok = ok && odbc_ok(odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, nullptr, hstmt, &quiet));
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, FREE_CLOSE, c.ctx->statement_number, &quiet);
    if (!ok || answer_length <= 0 || answer_length >= static_cast<int64_t>(sizeof answer)) return 0;
    char* end = nullptr;
    const unsigned long version = std::strtoul(answer, &end, 10);
    return end && *end == '\0' ? static_cast<uint32_t>(version) + 1 : 0;
}

}  // namespace

void schema_version_mark(settings_call& c, stmt_rec* read) {
    if (!read || read->schema_mark != 0 || !c.record || !driver_has(c.info, driver_fact::compiles_again_at_execute))
        return;
    read->schema_mark = version_mark(c, read);
    c.trace("%s: Schema version %u before the prepare of statement %d", "SQLSRV", read->schema_mark - 1,
            c.ctx->statement_number);
}

int32_t schema_version_check(settings_call& c, stmt_rec* read) {
    if (!read || read->schema_mark == 0 || !c.record) return 0;
    const uint32_t now = version_mark(c, read);
    c.trace("%s: Schema version %u after the execute of statement %d", "SQLSRV", now - 1, c.ctx->statement_number);
    // A version that cannot be read now proves no change.
    if (now == 0 || now == read->schema_mark) return 0;
    c.trace("%s: The schema changed between the describe and the execute of statement %d", "SQLSRV",
            c.ctx->statement_number);
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, read->hstmt, FREE_CLOSE, c.ctx->statement_number,
                                    &quiet);
    const char* name = c.ctx->table_name ? c.ctx->table_name : "";
    const int32_t length = c.ctx->table_name ? c.ctx->table_name_length : 0;
    host_call<svc::set_msg_params>(c.hv, 1, name, length);
    return DBU_TABLE_CHANGED;
}

void schema_version_release(settings_call& c, stmt_rec* read) {
    if (!read || read->schema_mark == 0 || !c.record || !c.record->hdbc) return;
    read->schema_mark = 0;
    // Only this connection's transaction, and its diagnostics must not
    // replace the prepare's.
    const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
    diag_record quiet{};
    (void)odbc_call<ov_endtran_fn>(c.hv, OV_SQLENDTRAN, c.conn, engine ? engine->henv : nullptr, c.record->hdbc,
                                   ROLLBACK, &quiet);
    const int16_t behaviour = c.info ? c.info->cursor_rollback_behavior : -1;
    if (behaviour != CB_PRESERVE) (void)c.conn->vector->op<eng_cursors_closed_fn>(SLOT_ENG_CURSORS_CLOSED)(c.ctx, behaviour);
}
