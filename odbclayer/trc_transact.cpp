// End of a transaction, with its line in the statement log.
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"
#include "odbclayer/trc_stmt_services.h"

namespace {

void endtran_lines(int32_t handle_type, SQLHANDLE handle, int32_t completion) {
    if (!odbc_trace_on()) return;
    trc_arg_coded(handle_type, handle_type == SQL_HANDLE_DBC ? "SQL_HANDLE_DBC" : "SQL_HANDLE_ENV");
    trc_arg_pointer(handle);
    trc_arg_coded(completion, completion == SQL_ROLLBACK ? "SQL_ROLLBACK" : "SQL_COMMIT");
}

}  // namespace

int32_t trc_sqlendtran(conn_block* conn, SQLHENV env, SQLHDBC dbc, int32_t completion, diag_record* diag) {
    const int32_t handle_type = dbc ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
    const SQLHANDLE handle = dbc ? dbc : env;
    trc_enter("SQLEndTran");
    endtran_lines(handle_type, handle, completion);
    dbms_vector* vector = vector_of(conn);
    dbms_call_begin(vector);
    const int32_t rc = raw_sqlendtran(handle_type, handle, completion, diag);
    dbms_call_end(vector);
    trc_exit("SQLEndTran", rc);
    endtran_lines(handle_type, handle, completion);
    // The log names what was asked for, whatever the call answered; any
    // completion but 0 is logged as a rollback.
    if (trace_switch_on(TRACE_STATEMENT_LOG))
        trace_print("%s: %s performed on connection %d.", TRACE_PREFIX, completion != 0 ? "ROLLBACK" : "COMMIT",
                    conn ? conn->connection_number : 0);
    return rc;
}
