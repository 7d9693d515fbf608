// Whether the ODBC driver supports one ODBC function.
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"
#include "odbclayer/trc_stmt_services.h"

// Traces SQLGetFunctions around the raw call. The entry lines are written only when the trace is
// on and a name is found for function_id. If the trace comes on during the call, the name is
// looked up afterwards. The output flag is read only through a non-null supported, and any value
// other than SQL_TRUE is shown as SQL_FALSE.
int32_t trc_sqlgetfunctions(SQLHDBC dbc, int32_t function_id, SQLUSMALLINT* supported, diag_record* diag) {
    const char* name = odbc_trace_on() ? sql_function_id_name(function_id) : nullptr;
    if (name) {
        trc_enter("SQLGetFunctions");
        trc_arg_pointer(dbc);
        trc_arg_coded(function_id, name);
        trc_arg_pointer(supported);
    }
    const int32_t rc = raw_sqlgetfunctions(dbc, function_id, supported, diag);
    if (odbc_trace_on()) {
        if (!name) name = sql_function_id_name(function_id);
        const int32_t flag = supported ? *supported : 0;
        trc_exit("SQLGetFunctions", rc);
        trc_arg_pointer(dbc);
        trc_arg_coded(function_id, name);
        trc_arg_out_coded(supported, flag, flag == SQL_TRUE ? "SQL_TRUE" : "SQL_FALSE");
    }
    return rc;
}
