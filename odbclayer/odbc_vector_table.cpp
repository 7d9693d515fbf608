// The odbc_vector: a zero header, the services in slot order, a null end.
// Constant-initialised, so loading the library runs no start-up code.
#include "odbclayer/odbc_vector_table.h"

#include "host/status_codes.h"
#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_odbc.h"
#include "odbclayer/sql_submit.h"

namespace {
// Services whose calls are not built yet answer "not supported" rather than
// pretending to succeed.
int32_t service_not_built() { return X_ENOSUP; }
}  // namespace

constinit const odbc_vector k_odbc_vector = {
    {},
    {
        reinterpret_cast<const void*>(&forward_interface_call),  // 0
        reinterpret_cast<const void*>(&raw_sqlallochandle_env),  // 1 (untraced until the trace frame is built)
        reinterpret_cast<const void*>(&raw_sqlfreehandle_env),   // 2 (untraced)
        reinterpret_cast<const void*>(&service_not_built),       // 3 trc_sqlallochandle_stmt
        reinterpret_cast<const void*>(&service_not_built),       // 4 trc_sqlfreestmt
        reinterpret_cast<const void*>(&service_not_built),       // 5 trc_sqlallochandle_dbc
        reinterpret_cast<const void*>(&service_not_built),       // 6 trc_sqlconnect
        reinterpret_cast<const void*>(&service_not_built),       // 7 trc_sqldriverconnect
        reinterpret_cast<const void*>(&service_not_built),       // 8 trc_sqldisconnect
        reinterpret_cast<const void*>(&trc_sqlprepare),          // 9
        reinterpret_cast<const void*>(&service_not_built),       // 10 trc_sqlnumresultcols
        reinterpret_cast<const void*>(&service_not_built),       // 11 trc_sqldescribecol
        reinterpret_cast<const void*>(&service_not_built),       // 12 trc_sqlendtran
        reinterpret_cast<const void*>(&service_not_built),       // 13 trc_sqlbindcol
        reinterpret_cast<const void*>(&service_not_built),       // 14 trc_sqlbindparameter
        reinterpret_cast<const void*>(&trc_sqlexecute),          // 15
        reinterpret_cast<const void*>(&trc_sqlexecdirect),       // 16
        reinterpret_cast<const void*>(&service_not_built),       // 17 trc_sqlfetch
        reinterpret_cast<const void*>(&service_not_built),       // 18 trc_sqlfetchscroll
        reinterpret_cast<const void*>(&raw_sqldatasources),      // 19 (untraced)
        reinterpret_cast<const void*>(&service_not_built),       // 20 trc_sqlsetpos
        reinterpret_cast<const void*>(&service_not_built),       // 21 trc_sqlgetinfo
        reinterpret_cast<const void*>(&service_not_built),       // 22 trc_sqlgettypeinfo
        reinterpret_cast<const void*>(&service_not_built),       // 23 trc_sqltables
        reinterpret_cast<const void*>(&service_not_built),       // 24 trc_sqltableprivileges
        reinterpret_cast<const void*>(&service_not_built),       // 25 trc_sqlspecialcolumns
        reinterpret_cast<const void*>(&service_not_built),       // 26 trc_sqlcolumns
        reinterpret_cast<const void*>(&service_not_built),       // 27 trc_sqlcolumnprivileges
        reinterpret_cast<const void*>(&service_not_built),       // 28 trc_sqlprocedures
        reinterpret_cast<const void*>(&service_not_built),       // 29 trc_sqlprocedurecolumns
        reinterpret_cast<const void*>(&service_not_built),       // 30 trc_sqlprimarykeys
        reinterpret_cast<const void*>(&service_not_built),       // 31 trc_sqlforeignkeys
        reinterpret_cast<const void*>(&service_not_built),       // 32 trc_sqlstatistics
        reinterpret_cast<const void*>(&service_not_built),       // 33 trc_sqlgetcursorname
        reinterpret_cast<const void*>(&service_not_built),       // 34 trc_sqlgetconnectattr
        reinterpret_cast<const void*>(&service_not_built),       // 35 trc_sqlgetstmtattr
        reinterpret_cast<const void*>(&service_not_built),       // 36 trc_sqlgetfunctions
        reinterpret_cast<const void*>(&service_not_built),       // 37 trc_sqlsetconnectattr
        reinterpret_cast<const void*>(&service_not_built),       // 38 trc_sqlsetstmtattr
        reinterpret_cast<const void*>(&service_not_built),       // 39 trc_sqlcancel
        reinterpret_cast<const void*>(&collect_diag_service),    // 40
        reinterpret_cast<const void*>(&service_not_built),       // 41 fill_raw_odbc_ops
        reinterpret_cast<const void*>(&service_not_built),       // 42 get_stmt_worker
        reinterpret_cast<const void*>(&service_not_built),       // 43 trc_sqlrowcount
        reinterpret_cast<const void*>(&service_not_built),       // 44 trc_sqlmoreresults
        reinterpret_cast<const void*>(&service_not_built),       // 45 du_gtsch
        reinterpret_cast<const void*>(&service_not_built),       // 46 du_gssv
    },
    nullptr,
};
