// The traced information call: SQLGetInfo with its answer decoded in the
// trace by the information type.
#include "odbclayer/trc_info.h"

#include <cstring>

#include "odbclayer/raw_odbc.h"
#include "odbclayer/trace_frame.h"

namespace {

constexpr char GET_INFO[] = "SQLGetInfo";
// The SQLSTATE for string data that was right-truncated; it is compared over its five characters
// only.
constexpr char STRING_TRUNCATED[] = "01004";

void info_type_line(int32_t info_type) {
    if (odbc_trace_on()) trc_arg_coded(info_type, info_type_name(info_type));
}

// Copies through memcpy, so an answer buffer of any alignment is read as a T.
template <typename T>
T answer_as(const void* answer) {
    T value;
    std::memcpy(&value, answer, sizeof value);
    return value;
}

// True only for SQL_SUCCESS_WITH_INFO with a record whose SQLSTATE is 01004; a null diag gives
// false.
bool truncated(int32_t rc, const diag_record* diag) {
    return rc == SQL_SUCCESS_WITH_INFO && diag && std::memcmp(diag->sqlstate, STRING_TRUNCATED, 5) == 0;
}

// A 16-bit answer with its name; a null answer address has no value to name.
void named_short_line(const void* answer, int32_t value, const char* name) {
    if (!answer) return trc_arg_out_null();
    trc_arg_out_coded(answer, value, name);
}

void mask_line(int32_t info_type, const void* answer) {
    // mask_line is reached only after info_mask_table returned a table for this type, so the
    // dereference has one to read.
    const mask_name_table& table = *info_mask_table(info_type);
    if (!answer) return trc_arg_out_null();
    // The tables in code show their own copy of the value, the data tables
    // the caller's answer.
    const uint32_t value = answer_as<uint32_t>(answer);
    const void* shown = table.unknown_bits_format ? answer : &value;
    char names[MASK_TEXT_CAPACITY];
    // Known bits are named in names, and the bits with no name come back, which are printed only
    // when the table has a format for them.
    const uint32_t unknown = join_mask_names(table, value, names);
    trc_arg_out_coded(shown, static_cast<int32_t>(value), names);
    if (table.unknown_bits_format && unknown != 0 && odbc_trace_on())
        trace_print(table.unknown_bits_format, TRACE_PREFIX, static_cast<int32_t>(unknown));
}

}  // namespace

// Counts and coded answers are read as 16 bits whatever length says. Only text answers use length.
// Mask answers are read as 32 bits. Any other type prints its own code with an unknown-data name
// instead of the answer.
void trace_getinfo_value(int32_t info_type, const void* answer, int32_t length) {
    if (!odbc_trace_on()) return;
    switch (info_type) {
    case SQL_MAX_DRIVER_CONNECTIONS:
    case SQL_MAX_CONCURRENT_ACTIVITIES:
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
    case SQL_MAX_COLUMNS_IN_TABLE:
        if (!answer) return trc_arg_out_null();
        return trc_arg_out_number(answer, answer_as<uint16_t>(answer));
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR: {
        const int32_t value = answer ? answer_as<uint16_t>(answer) : 0;
        return named_short_line(answer, value, cursor_behavior_name(value));
    }
    case SQL_IDENTIFIER_CASE: {
        const int32_t value = answer ? answer_as<uint16_t>(answer) : 0;
        return named_short_line(answer, value, identifier_case_name(value));
    }
    case SQL_TXN_CAPABLE: {
        const int32_t value = answer ? answer_as<uint16_t>(answer) : 0;
        return named_short_line(answer, value, txn_capable_name(value));
    }
    case SQL_DEFAULT_TXN_ISOLATION: {
        const int32_t value = answer ? answer_as<uint16_t>(answer) : 0;  // the low 16 bits
        return named_short_line(answer, value, txn_isolation_name(value));
    }
    default: break;
    }
    // The length is the clamped count from trc_sqlgetinfo, cut to 16 bits for the text line.
    if (info_answer_is_text(info_type))
        return trc_arg_text(static_cast<const char*>(answer), static_cast<int16_t>(length));
    if (info_mask_table(info_type)) return mask_line(info_type, answer);
    trc_arg_coded(info_type, "UNKNOWN INFO DATA!");
}

// The connection handle comes from the connection's record, or SQL_NULL_HDBC when it has none.
int32_t trc_sqlgetinfo(conn_block* conn, int32_t info_type, SQLPOINTER value, int32_t capacity,
                       SQLSMALLINT* length, diag_record* diag) {
    const dbconstr* record = dbconstr_of(conn);
    const SQLHDBC dbc = record ? record->hdbc : SQL_NULL_HDBC;

    trc_enter(GET_INFO);
    trc_arg_pointer(dbc);
    info_type_line(info_type);
    trc_arg_pointer(value);
    trc_arg_number(capacity);
    trc_arg_pointer(length);

    const int32_t rc = raw_sqlgetinfo(dbc, info_type, value, capacity, length, diag);
    // With the trace off, no length is measured and the caller's buffer is left as the driver
    // wrote it.
    if (!odbc_trace_on()) return rc;

    trc_exit(GET_INFO, rc);
    trc_arg_pointer(dbc);
    info_type_line(info_type);

    // Without a length address a text answer is measured in the buffer.
    int32_t returned = 0;
    if (length)
        returned = *length;
    else if (value && capacity > 0 && info_answer_is_text(info_type))
        returned = static_cast<int32_t>(strnlen(static_cast<const char*>(value), static_cast<size_t>(capacity)));
    // A negative length is shown as zero.
    int32_t shown = returned < 0 ? 0 : returned;
    // On truncation, or a length of at least the capacity, the whole buffer is shown and nothing
    // is written into it. With capacity 10 and *length 12, shown becomes 10. With *length 4, a
    // terminator goes at value[4] instead.
    if (truncated(rc, diag) || shown >= capacity) {
        shown = capacity < 0 ? 0 : capacity;
    } else if (value && info_answer_is_text(info_type)) {
        static_cast<char*>(value)[shown] = '\0';
    }
    trace_getinfo_value(info_type, value, shown);

    // The capacity and the length output follow the value line, and the length is shown as null
    // when no address was given.
    trc_arg_number(capacity);
    if (length)
        trc_arg_out_number(length, *length);
    else
        trc_arg_out_null();
    return rc;
}
