// Binding of result columns and statement parameters.
#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"
#include "odbclayer/trc_stmt_services.h"

namespace {

// Writes the six SQLBindCol argument lines in call order; trc_sqlbindcol calls it for both the
// ENTER and the EXIT block, so the two blocks list the same values.
void bindcol_lines(SQLHSTMT stmt, int32_t column, int32_t c_type, SQLPOINTER target, SQLLEN buffer_length,
                   SQLLEN* indicator) {
    trc_arg_pointer(stmt);
    trc_arg_number(column);
    // Only the C type needs a name lookup, so only it waits on the trace switch; the other lines
    // are written unconditionally.
    if (odbc_trace_on()) trc_arg_coded(c_type, sql_c_type_name(c_type));
    trc_arg_pointer(target);
    trc_arg_number(buffer_length);
    trc_arg_pointer(indicator);
}

// Every line of the parameter's but its indicator, which ENTER prints as an
// address and EXIT with its value.
void bindparameter_lines(SQLHSTMT stmt, int32_t number, int32_t direction, int32_t c_type, int32_t sql_type,
                         SQLULEN column_size, int32_t decimal_digits, SQLPOINTER value, SQLLEN buffer_length) {
    trc_arg_pointer(stmt);
    trc_arg_number(number);
    // One switch test guards all three coded arguments, so none of the three name lookups runs
    // with the trace off.
    if (odbc_trace_on()) {
        trc_arg_coded(direction, param_direction_name(direction));
        trc_arg_coded(c_type, sql_c_type_name(c_type));
        trc_arg_coded(sql_type, sql_type_name(sql_type));
    }
    trc_arg_number(static_cast<int64_t>(column_size));
    trc_arg_number(decimal_digits);
    trc_arg_pointer(value);
    trc_arg_number(buffer_length);
}

}  // namespace

int32_t trc_sqlbindcol(SQLHSTMT stmt, int32_t column, int32_t c_type, SQLPOINTER target, SQLLEN buffer_length,
                       SQLLEN* indicator, diag_record* diag) {
    trc_enter("SQLBindCol");
    bindcol_lines(stmt, column, c_type, target, buffer_length, indicator);
    // The raw call sits between ENTER and EXIT so the trace brackets the driver's work; its return
    // code is what EXIT reports and what the caller gets.
    const int32_t rc = raw_sqlbindcol(stmt, column, c_type, target, buffer_length, indicator, diag);
    trc_exit("SQLBindCol", rc);
    bindcol_lines(stmt, column, c_type, target, buffer_length, indicator);
    return rc;
}

int32_t trc_sqlbindparameter(SQLHSTMT stmt, int32_t number, int32_t direction, int32_t c_type, int32_t sql_type,
                             SQLULEN column_size, int32_t decimal_digits, SQLPOINTER value, SQLLEN buffer_length,
                             SQLLEN* indicator, diag_record* diag) {
    trc_enter("SQLBindParameter");
    bindparameter_lines(stmt, number, direction, c_type, sql_type, column_size, decimal_digits, value, buffer_length);
    // Before the call the indicator is shown only by its address.
    trc_arg_pointer(indicator);
    const int32_t rc = raw_sqlbindparameter(stmt, number, direction, c_type, sql_type, column_size, decimal_digits,
                                            value, buffer_length, indicator, diag);
    trc_exit("SQLBindParameter", rc);
    bindparameter_lines(stmt, number, direction, c_type, sql_type, column_size, decimal_digits, value, buffer_length);
    // After the call the indicator is shown with its current value; a null indicator prints 0
    // instead of being dereferenced.
    trc_arg_out_number(indicator, indicator ? *indicator : 0);
    return rc;
}
