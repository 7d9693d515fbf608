// The odbc_vector: a zero header, the services in slot order, a null end.
// Constant-initialised, so loading the library runs no start-up code.
#include "odbclayer/odbc_vector_table.h"

#include "host/status_codes.h"
#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trc_stmt_services.h"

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
        reinterpret_cast<const void*>(&service_not_built),       // 9 trc_sqlprepare
        reinterpret_cast<const void*>(&trc_sqlnumresultcols),    // 10
        reinterpret_cast<const void*>(&trc_sqldescribecol),      // 11
        reinterpret_cast<const void*>(&trc_sqlendtran),          // 12
        reinterpret_cast<const void*>(&trc_sqlbindcol),          // 13
        reinterpret_cast<const void*>(&trc_sqlbindparameter),    // 14
        reinterpret_cast<const void*>(&service_not_built),       // 15 trc_sqlexecute
        reinterpret_cast<const void*>(&service_not_built),       // 16 trc_sqlexecdirect
        reinterpret_cast<const void*>(&trc_sqlfetch),            // 17
        reinterpret_cast<const void*>(&trc_sqlfetchscroll),      // 18
        reinterpret_cast<const void*>(&trc_sqldatasources),      // 19
        reinterpret_cast<const void*>(&trc_sqlsetpos),           // 20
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
        reinterpret_cast<const void*>(&trc_sqlgetcursorname),    // 33
        reinterpret_cast<const void*>(&service_not_built),       // 34 trc_sqlgetconnectattr
        reinterpret_cast<const void*>(&service_not_built),       // 35 trc_sqlgetstmtattr
        reinterpret_cast<const void*>(&trc_sqlgetfunctions),     // 36
        reinterpret_cast<const void*>(&service_not_built),       // 37 trc_sqlsetconnectattr
        reinterpret_cast<const void*>(&service_not_built),       // 38 trc_sqlsetstmtattr
        reinterpret_cast<const void*>(&trc_sqlcancel),           // 39
        reinterpret_cast<const void*>(&collect_diag_service),    // 40
        reinterpret_cast<const void*>(&service_not_built),       // 41 fill_raw_odbc_ops
        reinterpret_cast<const void*>(&service_not_built),       // 42 get_stmt_worker
        reinterpret_cast<const void*>(&trc_sqlrowcount),         // 43
        reinterpret_cast<const void*>(&trc_sqlmoreresults),      // 44
        reinterpret_cast<const void*>(&service_not_built),       // 45 du_gtsch
        reinterpret_cast<const void*>(&service_not_built),       // 46 du_gssv
    },
    nullptr,
};
