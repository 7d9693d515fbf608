// The odbc_vector: a zero header, the services in slot order, a null end.
// Constant-initialised, so loading the library runs no start-up code.
#include "odbclayer/odbc_vector_table.h"

#include "host/status_codes.h"
#include "odbclayer/diag_capture.h"
#include "odbclayer/raw_call_table.h"
#include "odbclayer/raw_odbc.h"
#include "odbclayer/server_queries.h"
#include "odbclayer/trc_catalog.h"
#include "odbclayer/trc_attributes.h"
#include "odbclayer/trc_handles.h"
#include "odbclayer/trc_info.h"
#include "odbclayer/sql_submit.h"
#include "odbclayer/trc_stmt_services.h"


constinit const odbc_vector k_odbc_vector = {
    {},
    {
        reinterpret_cast<const void*>(&forward_interface_call),  // 0
        reinterpret_cast<const void*>(&trc_sqlallochandle_env),  // 1
        reinterpret_cast<const void*>(&trc_sqlfreehandle_env),   // 2
        reinterpret_cast<const void*>(&trc_sqlallochandle_stmt), // 3
        reinterpret_cast<const void*>(&trc_sqlfreestmt),         // 4
        reinterpret_cast<const void*>(&trc_sqlallochandle_dbc),  // 5
        reinterpret_cast<const void*>(&trc_sqlconnect),          // 6
        reinterpret_cast<const void*>(&trc_sqldriverconnect),    // 7
        reinterpret_cast<const void*>(&trc_sqldisconnect),       // 8
        reinterpret_cast<const void*>(&trc_sqlprepare),          // 9
        reinterpret_cast<const void*>(&trc_sqlnumresultcols),    // 10
        reinterpret_cast<const void*>(&trc_sqldescribecol),      // 11
        reinterpret_cast<const void*>(&trc_sqlendtran),          // 12
        reinterpret_cast<const void*>(&trc_sqlbindcol),          // 13
        reinterpret_cast<const void*>(&trc_sqlbindparameter),    // 14
        reinterpret_cast<const void*>(&trc_sqlexecute),          // 15
        reinterpret_cast<const void*>(&trc_sqlexecdirect),       // 16
        reinterpret_cast<const void*>(&trc_sqlfetch),            // 17
        reinterpret_cast<const void*>(&trc_sqlfetchscroll),      // 18
        reinterpret_cast<const void*>(&trc_sqldatasources),      // 19
        reinterpret_cast<const void*>(&trc_sqlsetpos),           // 20
        reinterpret_cast<const void*>(&trc_sqlgetinfo),          // 21
        reinterpret_cast<const void*>(&trc_sqlgettypeinfo),       // 22
        reinterpret_cast<const void*>(&trc_sqltables),            // 23
        reinterpret_cast<const void*>(&trc_sqltableprivileges),   // 24
        reinterpret_cast<const void*>(&trc_sqlspecialcolumns),    // 25
        reinterpret_cast<const void*>(&trc_sqlcolumns),           // 26
        reinterpret_cast<const void*>(&trc_sqlcolumnprivileges),  // 27
        reinterpret_cast<const void*>(&trc_sqlprocedures),        // 28
        reinterpret_cast<const void*>(&trc_sqlprocedurecolumns),  // 29
        reinterpret_cast<const void*>(&trc_sqlprimarykeys),       // 30
        reinterpret_cast<const void*>(&trc_sqlforeignkeys),       // 31
        reinterpret_cast<const void*>(&trc_sqlstatistics),        // 32
        reinterpret_cast<const void*>(&trc_sqlgetcursorname),    // 33
        reinterpret_cast<const void*>(&trc_sqlgetconnectattr),   // 34
        reinterpret_cast<const void*>(&trc_sqlgetstmtattr),      // 35
        reinterpret_cast<const void*>(&trc_sqlgetfunctions),     // 36
        reinterpret_cast<const void*>(&trc_sqlsetconnectattr),   // 37
        reinterpret_cast<const void*>(&trc_sqlsetstmtattr),      // 38
        reinterpret_cast<const void*>(&trc_sqlcancel),           // 39
        reinterpret_cast<const void*>(&collect_diag_service),    // 40
        reinterpret_cast<const void*>(&fill_raw_odbc_ops),       // 41
        reinterpret_cast<const void*>(&get_stmt_worker),         // 42
        reinterpret_cast<const void*>(&trc_sqlrowcount),         // 43
        reinterpret_cast<const void*>(&trc_sqlmoreresults),      // 44
        reinterpret_cast<const void*>(&du_gtsch),                // 45
        reinterpret_cast<const void*>(&du_gssv),                 // 46
    },
    nullptr,
};
