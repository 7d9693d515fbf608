// Traced reading and setting of connection and statement attributes.
#include "odbclayer/trc_attributes.h"

#include <cstring>

#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"

namespace {

// Function names printed on the ENTER and EXIT lines.
constexpr char GET_CONNECT_ATTR[] = "SQLGetConnectAttr";
constexpr char SET_CONNECT_ATTR[] = "SQLSetConnectAttr";
constexpr char GET_STMT_ATTR[] = "SQLGetStmtAttr";
constexpr char SET_STMT_ATTR[] = "SQLSetStmtAttr";

// SQL_IS_INTEGER (-6) gets its name; every other length, SQL_NTS included, prints as a plain
// number.
void length_line(int32_t length) {
    if (length == SQL_IS_INTEGER)
        trc_arg_coded(length, "SQL_IS_INTEGER");
    else
        trc_arg_number(length);
}

// Tests the switch before calling the lookup, so with the trace off no name is looked up.
void attribute_line(int32_t attribute, const char* (*name_of)(int32_t)) {
    if (odbc_trace_on()) trc_arg_coded(attribute, name_of(attribute));
}

// Copies four bytes instead of casting, so the buffer need not be aligned for int32_t.
int32_t int32_at(const void* value) {
    int32_t v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

// Used before and after the call with the same inputs, so the two blocks of a set show the same
// lines.
void set_conn_lines(SQLHDBC dbc, int32_t attribute, SQLPOINTER value, int32_t string_length) {
    trc_arg_pointer(dbc);
    attribute_line(attribute, set_conn_attr_name);
    trace_conn_attr_value(attribute, value, string_length);
    length_line(string_length);
}

void set_stmt_lines(SQLHSTMT stmt, int32_t attribute, SQLPOINTER value, int32_t string_length) {
    trc_arg_pointer(stmt);
    attribute_line(attribute, set_stmt_attr_name);
    trace_stmt_attr_value(attribute, value);
    length_line(string_length);
}

// What a connection attribute read put behind its address.
void got_conn_value_line(int32_t attribute, const void* value, int32_t buffer_length) {
    if (!odbc_trace_on()) return;
    switch (attribute) {
    // The autocommit value is read as four bytes at value; any code other than SQL_AUTOCOMMIT_ON
    // traces with the off name.
    case SQL_ATTR_AUTOCOMMIT: {
        if (!value) return trc_arg_out_null();
        const int32_t on = int32_at(value);
        return trc_arg_out_coded(value, on, on == SQL_AUTOCOMMIT_ON ? "SQL_AUTCOMMIT_ON" : "SQL_AUTCOMMIT_OFF");
    }
    case SQL_ATTR_CURRENT_CATALOG: {
        if (!value) return trace_print("             0x%.*x NULL", 16, uint64_t{0});
        // Never past the buffer, terminated or not.
        const int shown = buffer_length > 0 ? buffer_length : 0;
        // Example: a 128-byte buffer prints at most 128 bytes, fewer if a terminator comes first;
        // a zero or negative length prints an empty text.
        return trace_print("             0x%.*x \"%.*s\"", 16, trace_address(value), shown,
                           static_cast<const char*>(value));
    }
    // Other attributes show only the address, and nothing is read from it.
    default: return trc_arg_pointer(value);
    }
}

// Only concurrency is read back as a named code; every other attribute shows its address.
void got_stmt_value_line(int32_t attribute, const void* value) {
    if (!odbc_trace_on()) return;
    if (attribute != SQL_ATTR_CONCURRENCY) return trc_arg_pointer(value);
    if (!value) return trc_arg_out_null();
    const int32_t concurrency = int32_at(value);
    trc_arg_out_coded(value, concurrency, concurrency_name(concurrency));
}

}  // namespace

int32_t trc_sqlsetconnectattr(SQLHDBC dbc, int32_t attribute, SQLPOINTER value, int32_t string_length,
                              diag_record* diag) {
    trc_enter(SET_CONNECT_ATTR);
    set_conn_lines(dbc, attribute, value, string_length);

    // This raw call runs without the connection lock; only the statement services take it.
    const int32_t rc = raw_sqlsetconnectattr(dbc, attribute, value, string_length, diag);

    trc_exit(SET_CONNECT_ATTR, rc);
    set_conn_lines(dbc, attribute, value, string_length);
    return rc;
}

int32_t trc_sqlgetconnectattr(SQLHDBC dbc, int32_t attribute, SQLPOINTER value, int32_t buffer_length,
                              diag_record* diag) {
    trc_enter(GET_CONNECT_ATTR);
    trc_arg_pointer(dbc);
    attribute_line(attribute, get_conn_attr_name);
    trc_arg_pointer(value);
    length_line(buffer_length);

    const int32_t rc = raw_sqlgetconnectattr(dbc, attribute, value, buffer_length, diag);

    trc_exit(GET_CONNECT_ATTR, rc);
    trc_arg_pointer(dbc);
    attribute_line(attribute, get_conn_attr_name);
    // The value is read after the call returns, whatever rc is.
    got_conn_value_line(attribute, value, buffer_length);
    length_line(buffer_length);
    return rc;
}

int32_t trc_sqlsetstmtattr(conn_block* conn, SQLHSTMT stmt, int32_t attribute, SQLPOINTER value,
                           int32_t string_length, diag_record* diag) {
    trc_enter(SET_STMT_ATTR);
    set_stmt_lines(stmt, attribute, value, string_length);

    int32_t rc;
    {
        // The lock lives only for this block, so it is released before the EXIT lines are printed;
        // it is taken only when the engine flag asks for it.
        conn_call_lock held(conn);
        rc = raw_sqlsetstmtattr(stmt, attribute, value, string_length, diag);
    }

    trc_exit(SET_STMT_ATTR, rc);
    set_stmt_lines(stmt, attribute, value, string_length);
    return rc;
}

int32_t trc_sqlgetstmtattr(conn_block* conn, SQLHSTMT stmt, int32_t attribute, SQLPOINTER value,
                           int32_t buffer_length, diag_record* diag) {
    trc_enter(GET_STMT_ATTR);
    trc_arg_pointer(stmt);
    attribute_line(attribute, get_stmt_attr_name);
    trc_arg_pointer(value);
    length_line(buffer_length);

    int32_t rc;
    {
        conn_call_lock held(conn);
        rc = raw_sqlgetstmtattr(stmt, attribute, value, buffer_length, diag);
    }

    trc_exit(GET_STMT_ATTR, rc);
    trc_arg_pointer(stmt);
    attribute_line(attribute, get_stmt_attr_name);
    // The concurrency read prints the value written behind the address, named through the same
    // table that the set side uses.
    got_stmt_value_line(attribute, value);
    length_line(buffer_length);
    return rc;
}
