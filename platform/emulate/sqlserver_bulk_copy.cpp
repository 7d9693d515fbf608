/*
 * Emulates the bcp_* bulk-copy calls over an ODBC connection that the loader opens itself with
 * autocommit off. The handlers receive the loader as an opaque handle and share it. The calls come
 * in order: bcp_init; then bcp_control and bcp_bind or bcp_collen, before any row; then
 * bcp_sendrow, which describes the table and prepares a positional INSERT on its first call and
 * then copies each row's bound values into per-column arrays. bcp_batch sends those arrays as one
 * parameter array and commits them, and bcp_done flushes the last batch. The seen record keeps
 * what the caller asked for.
 */
#include "platform/emulate/sqlserver_bulk_copy.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "host/bulk_copy.h"
#include "host/encodings.h"
#include "host/number_text.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/host_internal.h"
#include "platform/host/standin.h"

namespace emulate {

// One bound column: where the caller's value lives, the target column's description filled by
// prepare, and the batch buffers. Row r's value starts at r*stride in values, and its length or
// SQL_NULL_DATA sits in indicators[r].
struct bulk_column {
    std::string name;  // the target column's, as its data source describes it
    // The bulk-copy type given to bcp_bind; it sets the stride and the ODBC C type.
    int32_t type = 0;
    const char* data = nullptr;
    // The length given to bcp_bind, and the ceiling for any length bcp_collen sets later.
    int64_t bound_length = 0;
    int64_t length = 0;     // the length of the row being filled; BCP_NULL_DATA for NULL
    SQLSMALLINT sql_type = SQL_VARCHAR;  // the target column's own type
    SQLULEN column_size = 0;
    SQLSMALLINT digits = 0;
    bool number_as_text = false;  // a double into an exact number: sent as its shortest text
    int64_t stride = 0;     // bytes of one value in the batch
    std::vector<char> values;
    std::vector<SQLLEN> indicators;
};

// State shared by all handlers for one copy. stmt is reused for the prepared INSERT. started gates
// every call except bcp_init, and prepared, once the first sendrow sets it, refuses further binds.
struct bulk_copy_loader {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool started = false;
    bool prepared = false;
    std::string table;
    std::vector<bulk_column> columns;
    int64_t pending = 0;  // rows sent since the last batch
    int64_t total = 0;    // rows committed over the copy
    bulk_copy_seen seen;
};

namespace {

constexpr int32_t MESSAGE_BYTES = ERRBLOCK_DIAG_BYTES / 2;

// A null record is ignored. The sqlstate takes exactly five bytes plus a NUL, so each caller
// passes a five-character state. The text is cut to MESSAGE_BYTES - 1 bytes, and its length is
// stored when a length slot is given.
void put_diag(diag_record* diag, const char* sqlstate, int32_t native, const std::string& text) {
    if (!diag) return;
    diag->native_error = native;
    std::memcpy(diag->sqlstate, sqlstate, 5);
    diag->sqlstate[5] = 0;
    if (diag->msg_text) {
        const size_t n = std::min(text.size(), static_cast<size_t>(MESSAGE_BYTES - 1));
        std::memcpy(diag->msg_text, text.data(), n);
        static_cast<char*>(diag->msg_text)[n] = 0;
        if (diag->msg_length) *diag->msg_length = static_cast<int32_t>(n);
    }
}

// The first diagnostic of the handle as the caller's.
void odbc_diag(diag_record* diag, SQLSMALLINT kind, SQLHANDLE h, const char* what) {
    // Kept if SQLGetDiagRec fails, so the caller still gets a general-error state.
    SQLCHAR state[6] = "HY000";
    SQLINTEGER native = 0;
    SQLCHAR text[MESSAGE_BYTES] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(kind, h, 1, state, &native, text, sizeof text, &length)))
        std::strcpy(reinterpret_cast<char*>(text), "no diagnostic");
    put_diag(diag, reinterpret_cast<const char*>(state), native,
             std::string("bulk copy: ") + what + ": " + reinterpret_cast<const char*>(text));
}

// A high surrogate followed by a low one becomes one code point. For example, D83D DE00 gives
// 0x1F600, which is written as the four bytes F0 9F 98 80. A lone surrogate is written as the
// three-byte form of its own value.
std::string utf16_to_utf8(const uint16_t* p, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = p[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Every handler except bcp_init checks this first. A null handle, or a copy not yet started or
// already ended by bcp_done, gets HY010.
bool usable(const bulk_copy_loader* l, diag_record* diag) {
    if (l && l->started) return true;
    put_diag(diag, "HY010", 0, "bulk copy: the copy was not started");
    return false;
}

int32_t bcp_init_service(void* handle, const void* table, const char* data_file, const char* error_file,
                         int32_t direction, diag_record* diag) {
    auto* l = static_cast<bulk_copy_loader*>(handle);
    // Only a copy into a table with no data file is served; an error file is just recorded in
    // seen.
    if (!l || !table || data_file || direction != BCP_DB_IN) {
        put_diag(diag, "HY024", 0, "bulk copy: only a copy into a table without a data file is served");
        return -1;
    }
    // In a UTF-8 session the table name arrives as NUL-terminated UTF-16 and is converted;
    // otherwise it is read as a narrow C string.
    if (standin::detail::session_encoding() == ENC_UTF8) {
        const auto* p = static_cast<const uint16_t*>(table);
        size_t n = 0;
        while (p[n]) ++n;
        l->table = utf16_to_utf8(p, n);
    } else {
        l->table = static_cast<const char*>(table);
    }
    // A new init drops the bindings, counts and seen record of any earlier copy on this loader.
    l->columns.clear();
    l->pending = 0;
    l->total = 0;
    l->prepared = false;
    l->started = true;
    l->seen = {};
    l->seen.table = l->table;
    l->seen.error_file_given = error_file != nullptr;
    if (error_file) l->seen.error_file = error_file;
    return 0;
}

int32_t bcp_control_service(void* handle, int32_t option, const void* value, diag_record* diag) {
    auto* l = static_cast<bulk_copy_loader*>(handle);
    if (!usable(l, diag)) return -1;
    // Only two options are accepted, BCPHINTSA with a text and BCPKEEPIDENTITY with a null value,
    // and both are only recorded in seen.
    if (option == BCP_HINTSA && value) {
        // Copied now: the caller may free its text after the call.
        l->seen.hints.emplace_back(static_cast<const char*>(value));
        return 0;
    }
    if (option == BCP_KEEPIDENTITY && !value) {
        l->seen.keep_identity = true;
        return 0;
    }
    put_diag(diag, "HY092", 0, "bulk copy: option " + std::to_string(option) + " is not served");
    return -1;
}

int32_t bcp_bind_service(void* handle, const void* data, int32_t prefix, int64_t length, const void* terminator,
                         int32_t terminator_length, int32_t type, int32_t column, diag_record* diag) {
    auto* l = static_cast<bulk_copy_loader*>(handle);
    if (!usable(l, diag)) return -1;
    const bool known = type == BCP_SQLCHARACTER || type == BCP_SQLINTN || type == BCP_SQLFLT8 ||
                       type == BCP_SQLVARBINARY || type == BCP_SQLNCHAR || type == BCP_SQLDATETIME2N;
    // Only direct binds are accepted: no length prefix, no terminator, a positive length, a column
    // from 1 up, and one of the six listed types. Binds are refused once the statement is
    // prepared.
    if (!data || prefix != 0 || terminator || terminator_length != 0 || column < 1 || length <= 0 || !known ||
        l->prepared) {
        put_diag(diag, "HY024", 0, "bulk copy: column " + std::to_string(column) + " cannot be bound so");
        return -1;
    }
    // Binding column 5 first grows the list to 5 entries. The unbound ones keep a null data
    // pointer, which prepare refuses with 07002.
    if (static_cast<size_t>(column) > l->columns.size()) l->columns.resize(static_cast<size_t>(column));
    bulk_column& c = l->columns[static_cast<size_t>(column - 1)];
    c.type = type;
    c.data = static_cast<const char*>(data);
    c.bound_length = length;
    // The row length starts at the bound length and stays there until bcp_collen changes it.
    c.length = length;
    if (static_cast<size_t>(column) > l->seen.types.size()) l->seen.types.resize(static_cast<size_t>(column));
    l->seen.types[static_cast<size_t>(column - 1)] = type;
    return 0;
}

int32_t bcp_collen_service(void* handle, int64_t length, int32_t column, diag_record* diag) {
    auto* l = static_cast<bulk_copy_loader*>(handle);
    if (!usable(l, diag)) return -1;
    // The column must be bound, and the length must lie between BCP_NULL_DATA and the bound
    // length; it stays in force for later rows until it is set again.
    if (column < 1 || static_cast<size_t>(column) > l->columns.size() || !l->columns[column - 1].data ||
        length < BCP_NULL_DATA || length > l->columns[column - 1].bound_length) {
        put_diag(diag, "HY090", 0, "bulk copy: length " + std::to_string(length) + " of column " +
                                       std::to_string(column) + " is not valid");
        return -1;
    }
    l->columns[column - 1].length = length;
    return 0;
}

// The target's columns, in order, as the statement that reads none of its rows describes them.
bool prepare(bulk_copy_loader* l, diag_record* diag) {
    SQLHSTMT probe = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, l->dbc, &probe);
    // WHERE 1 = 0 returns no rows but still gives the column descriptions.
    const std::string query = "SELECT * FROM " + l->table + " WHERE 1 = 0";
    if (!SQL_SUCCEEDED(SQLExecDirect(probe, (SQLCHAR*)query.c_str(), SQL_NTS))) {
        odbc_diag(diag, SQL_HANDLE_STMT, probe, "the target table");
        SQLFreeHandle(SQL_HANDLE_STMT, probe);
        return false;
    }
    SQLSMALLINT count = 0;
    SQLNumResultCols(probe, &count);
    // Bindings are matched to table columns by position, so the counts must be equal.
    if (static_cast<size_t>(count) != l->columns.size()) {
        SQLFreeHandle(SQL_HANDLE_STMT, probe);
        put_diag(diag, "21S01", 0, "bulk copy: " + std::to_string(l->columns.size()) + " columns bound for a table of " +
                                       std::to_string(count));
        return false;
    }
    for (SQLSMALLINT i = 0; i < count; ++i) {
        bulk_column& c = l->columns[static_cast<size_t>(i)];
        SQLCHAR name[256];
        SQLSMALLINT name_length = 0, nullable = 0;
        SQLDescribeCol(probe, static_cast<SQLUSMALLINT>(i + 1), name, sizeof name, &name_length, &c.sql_type,
                       &c.column_size, &c.digits, &nullable);
        const SQLSMALLINT longest = static_cast<SQLSMALLINT>(sizeof name - 1);
        // name_length reports the full length even when the name was cut to fit the buffer, so it
        // is clamped to the buffer.
        c.name.assign(reinterpret_cast<const char*>(name),
                      static_cast<size_t>(std::clamp<SQLSMALLINT>(name_length, 0, longest)));
        if (!c.data) {
            SQLFreeHandle(SQL_HANDLE_STMT, probe);
            put_diag(diag, "07002", 0, "bulk copy: column " + std::to_string(i + 1) + " was not bound");
            return false;
        }
        // The byte width of one row in the batch. Text keeps its bound length plus a NUL. UTF-16
        // text allows 3 UTF-8 bytes per unit: a bound length of 10 gives 3*5+1 = 16. An int takes
        // 4 bytes, a double 8 or NUMBER_TEXT_BYTES when sent as text, and a timestamp the size of
        // the struct.
        c.stride = c.type == BCP_SQLNCHAR ? 3 * (c.bound_length / 2) + 1 : c.bound_length + 1;
        if (c.type == BCP_SQLINTN) c.stride = 4;
        // The server takes a double into an exact number as the insert
        // road sends one: its shortest text, rounded to the column's scale
        // there. The driver would print it with 17 digits, another number.
        c.number_as_text = c.type == BCP_SQLFLT8 && (c.sql_type == SQL_NUMERIC || c.sql_type == SQL_DECIMAL);
        if (c.type == BCP_SQLFLT8) c.stride = c.number_as_text ? NUMBER_TEXT_BYTES : 8;
        if (c.type == BCP_SQLDATETIME2N) c.stride = sizeof(SQL_TIMESTAMP_STRUCT);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, probe);
    // The describe's transaction ends here: a lock it holds on the table
    // would keep the command's own clean-up (its DROP TABLE) waiting.
    SQLEndTran(SQL_HANDLE_DBC, l->dbc, SQL_ROLLBACK);
    // One positional parameter per column, so three columns give VALUES (?, ?, ?), filled in table
    // order.
    std::string insert = "INSERT INTO " + l->table + " VALUES (";
    for (size_t i = 0; i < l->columns.size(); ++i) insert += i ? ", ?" : "?";
    insert += ")";
    if (!SQL_SUCCEEDED(SQLPrepare(l->stmt, (SQLCHAR*)insert.c_str(), SQL_NTS))) {
        odbc_diag(diag, SQL_HANDLE_STMT, l->stmt, "prepare");
        return false;
    }
    // From here on bcp_bind is refused until bcp_done or a new bcp_init clears this flag.
    l->prepared = true;
    return true;
}

bool is_datetime_type(SQLSMALLINT sql_type) {
    switch (sql_type) {
    case SQL_TYPE_DATE:
    case SQL_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return true;
    default: return false;
    }
}

// A byte scan applies to text bound for a non-date column, and a scan of aligned two-byte units to
// UTF-16 text. Other types never count as holding a NUL.
bool holds_nul(const bulk_column& c) {
    if (c.type == BCP_SQLCHARACTER && !is_datetime_type(c.sql_type))
        return std::memchr(c.data, 0, static_cast<size_t>(c.length)) != nullptr;
    if (c.type != BCP_SQLNCHAR) return false;
    for (int64_t i = 0; i + 1 < c.length; i += 2)
        if (c.data[i] == 0 && c.data[i + 1] == 0) return true;
    return false;
}

// The bound columns' current values become the next row of the batch.
int32_t bcp_sendrow_service(void* handle, diag_record* diag) {
    auto* l = static_cast<bulk_copy_loader*>(handle);
    if (!usable(l, diag)) return -1;
    if (!l->prepared && !prepare(l, diag)) return -1;
    // The target's text cannot hold a NUL byte, which its driver would take
    // for the value's end: the row is refused, never stored cut.
    for (size_t k = 0; k < l->columns.size(); ++k) {
        const bulk_column& c = l->columns[k];
        // Values of length zero or less, such as NULL, are not scanned.
        if (c.length <= 0 || !holds_nul(c)) continue;
        const std::string column = c.name.empty() ? std::to_string(k + 1) : c.name;
        put_diag(diag, "22021", 0,
                 "bulk copy: the value of column " + column + " holds a NUL byte, which the table's text cannot hold");
        // The load ends with this row: its connection holds nothing the clean-up waits on.
        SQLEndTran(SQL_HANDLE_DBC, l->dbc, SQL_ROLLBACK);
        return -1;
    }
    // The row's index in the batch is the number of rows pending, and each column's buffers grow
    // by one stride and one indicator.
    const size_t row = static_cast<size_t>(l->pending);
    for (bulk_column& c : l->columns) {
        // A resize can move the buffer, which is why parameters are bound to it only at batch
        // time, in bind_batch.
        c.values.resize((row + 1) * static_cast<size_t>(c.stride));
        c.indicators.resize(row + 1);
        char* to = c.values.data() + row * static_cast<size_t>(c.stride);
        if (c.length == BCP_NULL_DATA) {
            c.indicators[row] = SQL_NULL_DATA;
            continue;
        }
        if (c.number_as_text) {
            double v;
            std::memcpy(&v, c.data, sizeof v);
            // The double is sent as its shortest text, and a result of zero length is sent as
            // NULL.
            c.indicators[row] = text_shortest_number(v, true, to, NUMBER_TEXT_BYTES);
            if (c.indicators[row] == 0) c.indicators[row] = SQL_NULL_DATA;
        } else if (c.type == BCP_SQLNCHAR) {
            // Dividing the length by 2 drops a trailing odd byte. The stride allows 3 bytes per
            // unit, enough for the UTF-8 result.
            std::vector<uint16_t> units(static_cast<size_t>(c.length / 2));
            std::memcpy(units.data(), c.data, units.size() * 2);
            const std::string text = utf16_to_utf8(units.data(), units.size());
            std::memcpy(to, text.data(), text.size());
            c.indicators[row] = static_cast<SQLLEN>(text.size());
        } else {
            // Every other type is copied as raw bytes at the row's current length.
            std::memcpy(to, c.data, static_cast<size_t>(c.length));
            c.indicators[row] = static_cast<SQLLEN>(c.length);
        }
        // A host text is padded with blanks; a date's text is the value without them.
        if (c.type != BCP_SQLDATETIME2N && is_datetime_type(c.sql_type))
            while (c.indicators[row] > 0 && to[c.indicators[row] - 1] == ' ') --c.indicators[row];
    }
    // pending counts the rows of this batch. rows_sent counts them over the whole copy, including
    // rows later lost to a failed batch.
    ++l->pending;
    ++l->seen.rows_sent;
    return 0;
}

// Empties the batch buffers and resets the pending count, both after a commit and after a failed
// batch.
void drop_pending(bulk_copy_loader* l) {
    l->pending = 0;
    for (bulk_column& c : l->columns) {
        c.values.clear();
        c.indicators.clear();
    }
}

// Character and UTF-16 text both fall to SQL_C_CHAR, since the UTF-16 values are UTF-8 by the time
// they are sent.
SQLSMALLINT c_type_of(int32_t type) {
    switch (type) {
    case BCP_SQLINTN: return SQL_C_SLONG;
    case BCP_SQLFLT8: return SQL_C_DOUBLE;
    case BCP_SQLVARBINARY: return SQL_C_BINARY;
    case BCP_SQLDATETIME2N: return SQL_C_TYPE_TIMESTAMP;
    default: return SQL_C_CHAR;
    }
}

// The batch's parameters from its row `first` on, `rows` of them.
SQLRETURN bind_batch(bulk_copy_loader* l, int64_t first, int64_t rows) {
    // The row count is passed in the pointer argument, as ODBC attribute calls require for integer
    // values.
    SQLRETURN rc = SQLSetStmtAttr(l->stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
    for (size_t i = 0; SQL_SUCCEEDED(rc) && i < l->columns.size(); ++i) {
        bulk_column& c = l->columns[i];
        // The column size from the describe, or the stride when the driver reported zero.
        const SQLULEN size = c.column_size ? c.column_size : static_cast<SQLULEN>(c.stride);
        const SQLSMALLINT c_type = c.number_as_text ? SQL_C_CHAR : c_type_of(c.type);
        // A text into a date, time or timestamp column goes as text for the
        // server to read, as an insert's does: the driver would read it
        // itself, take a leading part and send "0000-00-00" for the rest.
        const bool text_into_datetime = c_type == SQL_C_CHAR && is_datetime_type(c.sql_type);
        // Column-wise arrays with stride as the element width, starting at row first of each
        // buffer and its indicators. This lets refused_row send a single row by passing first = k
        // and rows = 1.
        rc = SQLBindParameter(l->stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, c_type,
                              text_into_datetime ? SQL_VARCHAR : c.sql_type,
                              text_into_datetime ? static_cast<SQLULEN>(c.stride) : size, c.digits,
                              c.values.data() + first * c.stride, static_cast<SQLLEN>(c.stride),
                              c.indicators.data() + first);
    }
    return rc;
}

// The row of a failed batch the table refuses: each row tried alone, in
// order, in one transaction rolled back afterwards; its diagnostics are the
// caller's. -1 when every row goes alone.
int64_t refused_row(bulk_copy_loader* l, diag_record* diag) {
    int64_t refused = -1;
    // Stops at the first row whose bind or execute fails. The rows before it are inserted only
    // inside the transaction that is rolled back at the end.
    for (int64_t k = 0; k < l->pending && refused < 0; ++k) {
        SQLRETURN rc = bind_batch(l, k, 1);
        if (SQL_SUCCEEDED(rc)) rc = SQLExecute(l->stmt);
        if (!SQL_SUCCEEDED(rc)) {
            odbc_diag(diag, SQL_HANDLE_STMT, l->stmt, ("the batch, at its row " + std::to_string(k + 1)).c_str());
            refused = k;
        }
        // Closed after each try, so the prepared statement can run again.
        SQLFreeStmt(l->stmt, SQL_CLOSE);
    }
    SQLEndTran(SQL_HANDLE_DBC, l->dbc, SQL_ROLLBACK);
    return refused;
}

// The rows since the last batch as one parameter array, committed: their
// count, or -1 with nothing of them kept. A failed batch names the row the
// table refused, for the writer of the rows (standin::load_refused_row).
int32_t bcp_batch_service(void* handle, diag_record* diag) {
    auto* l = static_cast<bulk_copy_loader*>(handle);
    if (!usable(l, diag)) return -1;
    // An empty batch succeeds with zero rows and makes no call to the server.
    if (l->pending == 0) return 0;
    const int64_t rows = l->pending;
    SQLRETURN rc = bind_batch(l, 0, rows);
    bool executed = false;
    if (SQL_SUCCEEDED(rc)) executed = SQL_SUCCEEDED(rc = SQLExecute(l->stmt));
    // The commit runs only after a successful execute. If the commit itself fails, executed stays
    // true and the per-row search is skipped.
    if (executed) rc = SQLEndTran(SQL_HANDLE_DBC, l->dbc, SQL_COMMIT);
    if (!SQL_SUCCEEDED(rc)) {
        odbc_diag(diag, SQL_HANDLE_STMT, l->stmt, "the batch");
        SQLFreeStmt(l->stmt, SQL_CLOSE);
        SQLEndTran(SQL_HANDLE_DBC, l->dbc, SQL_ROLLBACK);
        if (!executed) {
            // Only a failed bind or execute is searched for its row. The reported number is
            // rows_committed plus the row's index: with 200 rows committed and the third row
            // refused, it gives 202.
            const int64_t k = refused_row(l, diag);
            if (k >= 0) standin::load_refused_row(l->seen.rows_committed + k);
        }
        // The failed batch's rows are dropped, so the next batch starts empty, and total and
        // rows_committed stay unchanged.
        drop_pending(l);
        return -1;
    }
    SQLFreeStmt(l->stmt, SQL_CLOSE);
    drop_pending(l);
    l->total += rows;
    ++l->seen.batches;
    l->seen.rows_committed += rows;
    return static_cast<int32_t>(rows);
}

int32_t bcp_done_service(void* handle, diag_record* diag) {
    auto* l = static_cast<bulk_copy_loader*>(handle);
    if (!usable(l, diag)) return -1;
    // The last batch is sent first. The copy ends even when that batch fails, so any further call
    // needs a new bcp_init.
    const int32_t last = bcp_batch_service(handle, diag);
    l->started = false;
    l->prepared = false;
    l->columns.clear();
    l->seen.done = true;
    if (last < 0) return -1;
    // total counts the rows committed over all batches, this last one included.
    return static_cast<int32_t>(l->total);
}

}  // namespace

void serve_bulk_copy() {
    using standin::detail::serve;
    serve<svc::bcp_init>(&bcp_init_service);
    serve<svc::bcp_control>(&bcp_control_service);
    serve<svc::bcp_bind>(&bcp_bind_service);
    serve<svc::bcp_collen>(&bcp_collen_service);
    serve<svc::bcp_sendrow>(&bcp_sendrow_service);
    serve<svc::bcp_batch>(&bcp_batch_service);
    serve<svc::bcp_done>(&bcp_done_service);
}

// Each failing step skips the rest. On failure, the connection handle's first diagnostic, if that
// handle was allocated, becomes the error, and everything allocated is freed.
bulk_copy_loader* bulk_copy_connect(const std::string& connect_string, std::string* error) {
    auto* l = new bulk_copy_loader;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &l->env);
    if (SQL_SUCCEEDED(rc)) rc = SQLSetEnvAttr(l->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (SQL_SUCCEEDED(rc)) rc = SQLAllocHandle(SQL_HANDLE_DBC, l->env, &l->dbc);
    if (SQL_SUCCEEDED(rc))
        rc = SQLDriverConnect(l->dbc, nullptr, (SQLCHAR*)connect_string.c_str(), SQL_NTS, nullptr, 0, nullptr,
                              SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        if (error) {
            SQLCHAR state[6] = "", text[512] = "";
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            if (l->dbc) SQLGetDiagRec(SQL_HANDLE_DBC, l->dbc, 1, state, &native, text, sizeof text, &length);
            *error = reinterpret_cast<const char*>(text);
        }
        bulk_copy_disconnect(l);
        return nullptr;
    }
    // With autocommit off, each batch is one transaction that bcp_batch commits or rolls back.
    SQLSetConnectAttr(l->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    SQLAllocHandle(SQL_HANDLE_STMT, l->dbc, &l->stmt);
    return l;
}

// Anything not committed is rolled back before the disconnect. Handles that were never allocated
// are skipped.
void bulk_copy_disconnect(bulk_copy_loader* l) {
    if (!l) return;
    if (l->stmt) SQLFreeHandle(SQL_HANDLE_STMT, l->stmt);
    if (l->dbc) {
        SQLEndTran(SQL_HANDLE_DBC, l->dbc, SQL_ROLLBACK);
        SQLDisconnect(l->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, l->dbc);
    }
    if (l->env) SQLFreeHandle(SQL_HANDLE_ENV, l->env);
    delete l;
}

// The reference lives only as long as the loader, which bulk_copy_disconnect deletes.
const bulk_copy_seen& bulk_copy_last(const bulk_copy_loader* loader) { return loader->seen; }

}  // namespace emulate
