// The names of connection and statement attributes and of their values, as
// the attribute calls trace them.
#include <iterator>

#include "odbclayer/name_table.h"
#include "odbclayer/trace_frame.h"
#include "odbclayer/trc_attributes.h"

namespace {

// Fall-through texts: both get tables share UNKNOWN OPTION!, while each set table and each value
// table has its own.
constexpr char UNKNOWN_OPTION[] = "UNKNOWN OPTION!";
constexpr char UNKNOWN_CONN_ATTR[] = "UNKNOWN CONNECTION ATTRIBUTE!";
constexpr char UNKNOWN_STMT_ATTR[] = "UNKNOWN STATEMENT ATTRIBUTE!";
constexpr char UNKNOWN_VALUE_RETURNED[] = "UNKNOWN VALUE RETURNED!!!";
constexpr char UNKNOWN_VALUE[] = "UNKNOWN VALUE!!!";

// Only autocommit and the current catalog are named for a connection read; any other attribute
// traces as UNKNOWN OPTION!.
constexpr code_name k_get_conn_attrs[] = {{SQL_ATTR_AUTOCOMMIT, "SQL_ATTR_AUTOCOMMIT"},
                                          {SQL_ATTR_CURRENT_CATALOG, "SQL_ATTR_CURRENT_CATALOG"}};

// The SQL Server driver's bulk-copy switch and its one value.
constexpr int32_t SS_BCP_ATTRIBUTE = 1219;
constexpr int64_t SS_BCP_ON = 1;

// Set names cover seven connection attributes, including the bulk-copy switch above.
constexpr code_name k_set_conn_attrs[] = {
    {SQL_ACCESS_MODE, "SQL_ACCESS_MODE"},     {SQL_AUTOCOMMIT, "SQL_AUTOCOMMIT"},
    {SQL_OPT_TRACE, "SQL_OPT_TRACE"},         {SQL_OPT_TRACEFILE, "SQL_OPT_TRACEFILE"},
    {SQL_TXN_ISOLATION, "SQL_TXN_ISOLATION"}, {SQL_ODBC_CURSORS, "SQL_ODBC_CURSORS"},
    {SS_BCP_ATTRIBUTE, "SQL_COPT_SS_BCP"},
};

constexpr code_name k_get_stmt_attrs[] = {{SQL_ATTR_CONCURRENCY, "SQL_ATTR_CONCURRENCY"}};

// Pairs a constant with its own spelling, so the traced name matches the identifier:
// NAMED(SQL_MODE_READ_ONLY) gives that code and the text "SQL_MODE_READ_ONLY".
#define NAMED(code) {code, #code}
constexpr code_name k_set_stmt_attrs[] = {
    NAMED(SQL_ATTR_QUERY_TIMEOUT),       NAMED(SQL_ATTR_MAX_ROWS),           NAMED(SQL_ATTR_ROW_BIND_TYPE),
    NAMED(SQL_ATTR_CURSOR_TYPE),         NAMED(SQL_ATTR_CONCURRENCY),        NAMED(SQL_ATTR_KEYSET_SIZE),
    NAMED(SQL_ATTR_SIMULATE_CURSOR),     NAMED(SQL_ATTR_PARAM_BIND_TYPE),    NAMED(SQL_ATTR_PARAM_OPERATION_PTR),
    NAMED(SQL_ATTR_PARAM_STATUS_PTR),    NAMED(SQL_ATTR_PARAMS_PROCESSED_PTR), NAMED(SQL_ATTR_PARAMSET_SIZE),
    NAMED(SQL_ATTR_ROW_OPERATION_PTR),   NAMED(SQL_ATTR_ROW_STATUS_PTR),     NAMED(SQL_ATTR_ROWS_FETCHED_PTR),
    NAMED(SQL_ATTR_ROW_ARRAY_SIZE),
};
// Guards the count of 16 against an entry being added or dropped.
static_assert(std::size(k_set_stmt_attrs) == 16);

// Values of the connection attributes being set.
constexpr code_name k_access_modes[] = {NAMED(SQL_MODE_READ_WRITE), NAMED(SQL_MODE_READ_ONLY)};
constexpr code_name k_autocommit[] = {NAMED(SQL_AUTOCOMMIT_OFF), NAMED(SQL_AUTOCOMMIT_ON)};
constexpr code_name k_odbc_trace[] = {NAMED(SQL_OPT_TRACE_OFF), NAMED(SQL_OPT_TRACE_ON)};
constexpr code_name k_isolation[] = {NAMED(SQL_TXN_READ_UNCOMMITTED), NAMED(SQL_TXN_READ_COMMITTED),
                                     NAMED(SQL_TXN_REPEATABLE_READ), NAMED(SQL_TXN_SERIALIZABLE)};
constexpr code_name k_cursor_library[] = {NAMED(SQL_CUR_USE_IF_NEEDED), NAMED(SQL_CUR_USE_ODBC),
                                          NAMED(SQL_CUR_USE_DRIVER)};
// The bulk-copy switch has one named value, 1; any other code traces as UNKNOWN VALUE RETURNED!!!.
constexpr code_name k_bcp[] = {{SS_BCP_ON, "SQL_BCP_ON"}};

// Values of the statement attributes being set.
constexpr code_name k_cursor_types[] = {NAMED(SQL_CURSOR_FORWARD_ONLY), NAMED(SQL_CURSOR_KEYSET_DRIVEN),
                                        NAMED(SQL_CURSOR_DYNAMIC), NAMED(SQL_CURSOR_STATIC)};
constexpr code_name k_concurrency[] = {NAMED(SQL_CONCUR_READ_ONLY), NAMED(SQL_CONCUR_LOCK),
                                       NAMED(SQL_CONCUR_ROWVER), NAMED(SQL_CONCUR_VALUES)};
constexpr code_name k_simulate_cursor[] = {NAMED(SQL_SC_NON_UNIQUE), NAMED(SQL_SC_TRY_UNIQUE), NAMED(SQL_SC_UNIQUE)};
#undef NAMED

void named_value_line(int64_t value, const char* name) { trc_arg_coded(value, name); }

// The trace file: its text with the length the caller gave (a terminated
// text when that is negative, as SQL_NTS is).
void trace_file_line(const char* text, int32_t string_length) {
    // Called only from trace_conn_attr_value after its switch test, so it prints without testing
    // again; a null text prints a zero address and a zero length.
    if (!text) {
        trace_print("             0x%.*x [%8d] NULL", 16, uint64_t{0}, 0);
        return;
    }
    // The length is taken as its low 16 bits, signed. Used as both width and precision, a positive
    // length reads at most that many bytes, while SQL_NTS (-3) gives a negative precision, which
    // prints the whole terminated text left-aligned in 3 columns.
    const int length = static_cast<int16_t>(string_length);
    trace_print("             0x%.*x [%8d] \"%*.*s\"", 16, trace_address(text), length, length, length, text);
}

}  // namespace

// Get and set use separate tables, so an attribute can be named when set but not when read:
// SQL_ATTR_QUERY_TIMEOUT is named by set_stmt_attr_name but is UNKNOWN OPTION! for
// get_stmt_attr_name.
const char* get_conn_attr_name(int32_t attribute) { return name_of(k_get_conn_attrs, attribute, UNKNOWN_OPTION); }
const char* set_conn_attr_name(int32_t attribute) { return name_of(k_set_conn_attrs, attribute, UNKNOWN_CONN_ATTR); }
const char* get_stmt_attr_name(int32_t attribute) { return name_of(k_get_stmt_attrs, attribute, UNKNOWN_OPTION); }
const char* set_stmt_attr_name(int32_t attribute) { return name_of(k_set_stmt_attrs, attribute, UNKNOWN_STMT_ATTR); }
// Shared by the set-value line and the concurrency read in trc_attributes.cpp.
const char* concurrency_name(int64_t value) { return name_of(k_concurrency, value, "UNKNOWN CONCURRENCY TYPE!"); }

void trace_conn_attr_value(int32_t attribute, SQLPOINTER value, int32_t string_length) {
    if (!odbc_trace_on()) return;
    // A coded value is its low 16 bits, unsigned.
    const int64_t code = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(value));
    // Example: SQL_AUTOCOMMIT with the pointer value 1 gives code 1 and the SQL_AUTOCOMMIT_ON
    // line; the trace file is the one case where the pointer is read as text.
    switch (attribute) {
    case SQL_ACCESS_MODE: return named_value_line(code, name_of(k_access_modes, code, UNKNOWN_VALUE_RETURNED));
    case SQL_AUTOCOMMIT: return named_value_line(code, name_of(k_autocommit, code, UNKNOWN_VALUE_RETURNED));
    case SQL_OPT_TRACE: return named_value_line(code, name_of(k_odbc_trace, code, UNKNOWN_VALUE_RETURNED));
    case SQL_OPT_TRACEFILE: return trace_file_line(static_cast<const char*>(value), string_length);
    case SQL_TXN_ISOLATION:
        return named_value_line(code, name_of(k_isolation, code, "UNKNOWN TRANSACTION TYPE!!!"));
    case SQL_ODBC_CURSORS: return named_value_line(code, name_of(k_cursor_library, code, UNKNOWN_VALUE_RETURNED));
    case SS_BCP_ATTRIBUTE: return named_value_line(code, name_of(k_bcp, code, UNKNOWN_VALUE_RETURNED));
    // An unknown attribute prints its own number, not the value, with the unknown-attribute text.
    default: return named_value_line(attribute, UNKNOWN_CONN_ATTR);
    }
}

void trace_stmt_attr_value(int32_t attribute, SQLPOINTER value) {
    if (!odbc_trace_on()) return;
    // A number is its low 32 bits, unsigned; the pointer attributes are
    // shown whole.
    const int64_t number = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT:
    case SQL_ATTR_MAX_ROWS:
    case SQL_ATTR_KEYSET_SIZE:
    case SQL_ATTR_PARAMSET_SIZE:
    case SQL_ATTR_ROW_ARRAY_SIZE: return trc_arg_number(number);
    case SQL_ATTR_ROW_BIND_TYPE:
        // Zero is named as column-wise binding; any other value prints as a plain number.
        return number == 0 ? named_value_line(0, "SQL_BIND_BY_COLUMN") : trc_arg_number(number);
    case SQL_ATTR_CURSOR_TYPE: return named_value_line(number, name_of(k_cursor_types, number, UNKNOWN_VALUE));
    // Concurrency uses the same lookup as the read side, so both trace the same names.
    case SQL_ATTR_CONCURRENCY: return named_value_line(number, concurrency_name(number));
    case SQL_ATTR_SIMULATE_CURSOR: return named_value_line(number, name_of(k_simulate_cursor, number, UNKNOWN_VALUE));
    case SQL_ATTR_PARAM_BIND_TYPE:
        return number == 0 ? named_value_line(0, "SQL_PARAM_BIND_BY_COLUMN") : trc_arg_number(number);
    case SQL_ATTR_PARAM_OPERATION_PTR:
    case SQL_ATTR_PARAM_STATUS_PTR:
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
    case SQL_ATTR_ROW_OPERATION_PTR:
    case SQL_ATTR_ROW_STATUS_PTR:
    // Pointer attributes pass the whole pointer, not the 32-bit number, so the address is shown in
    // full.
    case SQL_ATTR_ROWS_FETCHED_PTR: return trc_arg_pointer(value);
    // As for connections, an unknown statement attribute prints its own number, not its value.
    default: return named_value_line(attribute, UNKNOWN_STMT_ATTR);
    }
}
