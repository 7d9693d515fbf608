// duyotget: one block of a read thread's partition, fetched straight into
// host-row layout (row-wise binding, the bind type the bytes of a rowset
// row), with dates, times, missing values and text padding made in place.
// Every call is an untraced entry point of the shared record.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/connect_turns.h"
#include "engine/core/settings_call.h"
#include "engine/query/binary_text.h"
#include "engine/query/dates_outside.h"
#include "engine/query/cut_values.h"
#include "engine/query/number_fetch.h"
#include "engine/query/threaded_read.h"
#include "engine/query/time_fetch.h"
#include "records/yot_info.h"
#include "engine/query/yot_snapshot.h"
#include "engine/query/yot_thread.h"
#include "host/module_globals.h"

namespace {

// ODBC attribute numbers as the standard defines them: 108 transaction isolation, 101 access mode,
// 7 concurrency, 6 cursor type, 5 row bind type, 27 row array size, 25 row status pointer, 26
// rows-fetched pointer; 1290 is passed to set_connect_attr as it stands.
constexpr int32_t ATTR_TXN_ISOLATION = 108;
constexpr int32_t ATTR_ACCESS_MODE = 101;
constexpr int32_t ATTR_DB2_CONNECT_NODE = 1290;
constexpr int32_t ATTR_CONCURRENCY = 7;
constexpr int32_t ATTR_CURSOR_TYPE = 6;
constexpr int32_t ATTR_ROW_BIND_TYPE = 5;
constexpr int32_t ATTR_ROW_ARRAY_SIZE = 27;
constexpr int32_t ATTR_ROW_STATUS_PTR = 25;
constexpr int32_t ATTR_ROWS_FETCHED_PTR = 26;
constexpr int32_t IS_POINTER = -4;  // SQL_IS_POINTER
constexpr int32_t NTS = -3;
constexpr int32_t DRIVER_NOPROMPT = 0;
// Indicator values a driver writes: -1 for a null value, -4 when it cannot tell the full length.
constexpr int64_t NULL_DATA = -1;
constexpr int64_t NO_TOTAL = -4;
constexpr int32_t C_CHAR = 1, C_BINARY = -2;
constexpr int32_t C_TYPE_DATE = 91, C_TYPE_TIMESTAMP = 93;

// Integer attribute values travel in the pointer argument, as ODBC's SQLSet*Attr calls expect.
void* as_value(intptr_t v) { return reinterpret_cast<void*>(v); }

// ODBC SQL types 2 to 8 (NUMERIC through DOUBLE) and -7 to -5 (BIT, TINYINT, BIGINT); all of these
// are bound as numbers and turned into doubles.
bool numeric_type(int16_t t) { return (t >= 2 && t <= 8) || (t >= -7 && t <= -5); }
// -4 to -2 are LONGVARBINARY, VARBINARY and BINARY; such a column is bound as SQL_C_BINARY unless
// it is fetched as text.
bool binary_type(int16_t t) { return t >= -4 && t <= -2; }
// 91 DATE, 92 TIME, 93 TIMESTAMP: each of these takes an area in the row's structure part rather
// than being fetched at its value offset.
bool datetime_type(int16_t t) { return t == 91 || t == 92 || t == 93; }

// The host's missing value, built from its bit pattern; convert_row writes it for nulls and for
// values with no host value.
double missing() { return std::bit_cast<double>(HOST_MISSING_BITS); }

// Shared state of one duyotget call; row_bytes is both the row-wise bind type and the stride
// between rowset rows.
struct fetch_call {
    yot_host_thread* host;
    yot_thread* t;
    const yot_info* info;
    int64_t row_bytes;

    // The thread's diagnostics into its host record.
    int32_t fail(int32_t status) const {
        host->native_error = t->diag.native_error;
        host->message_flag = 1;
        // message points at the thread's own diag_text, not a copy, so the host reads the text the
        // last failing call left there.
        host->message = t->diag_text;
        host->message_length = t->diag_length < 0 ? 0 : t->diag_length;
        return status;
    }
    // Every statement attribute goes to the thread's hstmt and leaves its diagnostics in the
    // thread's diag record.
    int32_t stmt_attr(int32_t attribute, void* value, int32_t length) {
        return info->raw.set_stmt_attr(t->hstmt, attribute, value, length, &t->diag);
    }
};

// The driver's connect, in the engine's turn of connects.
int32_t driver_connect_call(const fetch_call& c) {
    yot_thread* t = c.t;
    const yot_info* info = c.info;
    // A null connect text becomes an empty string; connect_length is still passed as it was set by
    // choose_connect_data.
    auto* text = reinterpret_cast<unsigned char*>(const_cast<char*>(t->connect_text ? t->connect_text : ""));
    // The turn object is held for the whole connect call, so the connect runs inside the engine's
    // turn of connects.
    const driver_connect_turn turn;
    if (t->driver_connect) {
        // SQLDriverConnect with no window and DRIVER_NOPROMPT; the completed connect string is not
        // kept, so an 8-byte buffer takes it.
        unsigned char out[8] = {};
        int16_t out_length = 0;
        return info->raw.driver_connect(t->hdbc, nullptr, text, t->connect_length, out, sizeof out, &out_length,
                                        DRIVER_NOPROMPT, &t->diag);
    }
    // A null user or password is sent as an empty NUL-terminated string (length NTS).
    auto* uid = reinterpret_cast<unsigned char*>(const_cast<char*>(info->uid ? info->uid : ""));
    auto* pwd = reinterpret_cast<unsigned char*>(const_cast<char*>(info->pwd ? info->pwd : ""));
    return info->raw.connect(t->hdbc, uid, NTS, pwd, NTS, text, t->connect_length, &t->diag);
}

// Makes the thread's own connection on the shared environment: allocate, set the node, connect,
// then snapshot, isolation and read-only access, in that order; each failure returns a YOT or DBU
// status.
int32_t connect_own(fetch_call& c) {
    yot_thread* t = c.t;
    const yot_info* info = c.info;
    if (info->raw.alloc_dbc(info->henv, &t->hdbc, &t->diag) != 0) {
        t->hdbc = nullptr;
        return c.fail(YOT_ALLOC_DBC_FAILED);
    }
    // Set as soon as the handle exists, so close_steps disconnects it even if a later step here
    // fails.
    t->own_connection = true;
    // The node attribute is set before the connect; a refusal is ignored, and -1 (no DBNODES for
    // this partition) skips it.
    if (t->node >= 0)
        (void)info->raw.set_connect_attr(t->hdbc, ATTR_DB2_CONNECT_NODE, as_value(t->node), ODBC_INTEGER_VALUE, &t->diag);
    const int32_t rc = driver_connect_call(c);
    if (!odbc_ok(rc)) {
        // The failed connect has freed the handle.
        t->hdbc = nullptr;
        t->own_connection = false;
        return c.fail(DBU_CONNECT);
    }
    // A shared snapshot is taken at the start of the thread's own transaction.
    if (yot_snapshot_connect(t->hdbc, info, &t->diag) != 0) return c.fail(YOT_ISOLATION_FAILED);
    if (info->isolation != -1 &&
        info->raw.set_connect_attr(t->hdbc, ATTR_TXN_ISOLATION, as_value(info->isolation), ODBC_INTEGER_VALUE,
                                   &t->diag) != 0) {
        // An isolation refusal copies only the native error into the host record; the message
        // fields are not set here.
        c.host->native_error = t->diag.native_error;
        return YOT_ISOLATION_FAILED;
    }
    (void)info->raw.set_connect_attr(t->hdbc, ATTR_ACCESS_MODE, as_value(1), ODBC_INTEGER_VALUE, &t->diag);
    // The read-only access mode is asked for after isolation, and its refusal does not fail the
    // connect.
    return 0;
}

// The array attributes of this thread's statement; a refusal makes the
// thread fetch one row at a time (the shared record stays as it is).
void set_row_array(fetch_call& c) {
    yot_thread* t = c.t;
    // One row per fetch needs no array attributes; the statement keeps the driver's default
    // single-row fetch.
    if (t->rows_per_fetch <= 1) return;
    // The && chain stops at the first refusal, so the rest are not tried; all four must succeed
    // for array fetches to be used.
    const bool set = c.stmt_attr(ATTR_ROW_BIND_TYPE, as_value(c.row_bytes), ODBC_INTEGER_VALUE) == 0 &&
                     c.stmt_attr(ATTR_ROW_ARRAY_SIZE, as_value(t->rows_per_fetch), ODBC_INTEGER_VALUE) == 0 &&
                     c.stmt_attr(ATTR_ROW_STATUS_PTR, t->row_status, IS_POINTER) == 0 &&
                     c.stmt_attr(ATTR_ROWS_FETCHED_PTR, &t->rows_fetched, IS_POINTER) == 0;
    if (set) return;
    // An array size that stuck would fetch rows the count does not see.
    (void)c.stmt_attr(ATTR_ROW_ARRAY_SIZE, as_value(1), ODBC_INTEGER_VALUE);
    // From here on duyotget sets marks on one row and takes one row per fetch instead of reading
    // rows_fetched.
    t->rows_per_fetch = 1;
}

// Runs once per thread, on its first duyotget: the thread's own connection when connection_mode is
// 1 (otherwise the hdbc duyotopn took from the connection record), then the statement.
int32_t first_use(fetch_call& c) {
    yot_thread* t = c.t;
    if (c.info->connection_mode == 1) {
        const int32_t rc = connect_own(c);
        if (rc != 0) return rc;
    }
    // Set before the statement is allocated, so a later call skips first_use entirely, statement
    // allocation included.
    t->flags |= YOT_CONNECTED;
    if (c.info->raw.alloc_stmt(t->hdbc, &t->hstmt, &t->diag) != 0) {
        t->hstmt = nullptr;
        return c.fail(YOT_ALLOC_STMT_FAILED);
    }
    (void)c.stmt_attr(ATTR_CONCURRENCY, as_value(1), ODBC_INTEGER_VALUE);
    (void)c.stmt_attr(ATTR_CURSOR_TYPE, as_value(0), ODBC_INTEGER_VALUE);
    set_row_array(c);
    return 0;
}

int32_t execute_and_bind(fetch_call& c) {
    yot_thread* t = c.t;
    const yot_info* info = c.info;
    // The snapshot step runs on the statement before the SELECT is executed; its failure is
    // reported as an execute failure.
    if (yot_snapshot_take(t->hstmt, info, &t->diag) != 0) return c.fail(DBU_EXECUTE);
    if (info->raw.exec_direct(t->hstmt, reinterpret_cast<unsigned char*>(t->sql), NTS, &t->diag) != 0)
        return c.fail(DBU_EXECUTE);
    // Executed is set and end-of-data cleared together, so a thread that is executed again reads
    // from the start.
    t->flags = static_cast<uint8_t>((t->flags | YOT_EXECUTED) & ~YOT_AT_END);
    auto* row = static_cast<unsigned char*>(c.host->rowset);
    // structs walks the structure part of row 0 in column order; convert_row walks it the same
    // way, so the order and sizes must agree.
    int64_t structs = info->data_width;
    // Indicators follow the data and structure parts, one 8-byte value per column; for example,
    // with data_width 40 and struct_bytes 22, column 2's indicator is at byte 78.
    const int64_t indicators = info->data_width + info->struct_bytes;
    for (int64_t k = 0; k < info->column_count; ++k) {
        const yot_column& col = info->columns[k];
        auto* indicator = reinterpret_cast<int64_t*>(row + indicators + 8 * k);
        int32_t c_type = C_CHAR;
        void* target = row + col.value_offset;
        // Character columns: ODBC counts the terminating NUL in a SQL_C_CHAR buffer length, so one
        // byte more than the host length is passed.
        int64_t length = col.host_length + 1;
        // Numbers and binaries fetched as text are bound as character data into their own
        // structure area, not their value offset.
        if (yot_number_as_text(col) || col.binary_as_text) {
            c_type = C_CHAR;
            length = yot_datetime_area_bytes(col);
            target = row + structs;
            structs += length;
        } else if (numeric_type(col.sql_type)) {
            // A number is fetched in place at its value offset in the C type its number_fetch
            // chooses; convert_row turns it into a double there.
            c_type = number_c_type(static_cast<number_fetch>(col.number_fetch));
            length = col.host_length;
        } else if (datetime_type(col.sql_type)) {
            // TIME, and dates or timestamps fetched as text, bind as text; other dates and
            // timestamps bind as SQL_DATE_STRUCT or SQL_TIMESTAMP_STRUCT.
            c_type = col.sql_type == 92 || fetched_as_text(col.fetch_form) ? DATETIME_TEXT_C_TYPE
                     : col.sql_type == 91                                  ? C_TYPE_DATE
                                                                           : C_TYPE_TIMESTAMP;
            length = yot_datetime_area_bytes(col);
            target = row + structs;
            structs += length;
        } else if (binary_type(col.sql_type)) {
            // A binary column is bound at its value offset with host_length + 1 bytes.
            c_type = C_BINARY;
        }
        // Bound at row 0 only; with the row-wise bind type the driver places row r at r ×
        // row_bytes from these addresses.
        if (!odbc_ok(info->raw.bind_col(t->hstmt, static_cast<int32_t>(k + 1), c_type, target, length, indicator,
                                        &t->diag)))
            return c.fail(YOT_BIND_FAILED);
    }
    return 0;
}

// memcpy keeps the write free of alignment needs, since value offsets in a row need not be 8-byte
// aligned.
void put_double(unsigned char* at, double v) { std::memcpy(at, &v, sizeof v); }

// A fetched TIME text that is no time of day stops the read: the thread's
// message names the value and the column.
int32_t time_outside(fetch_call& c, const yot_column& col, const unsigned char* area) {
    const auto* text = reinterpret_cast<const char*>(area);
    // The table column behind this alias gives the name in the message; with no name the message
    // shows an empty one.
    const table_column* column = date_column_of_alias(&col);
    const int name_length = column && column->name && column->name_length > 0 ? column->name_length : 0;
    // The fetched text is printed up to time_text_length, so a text that is not NUL-terminated
    // where expected is not overread.
    const int n = std::snprintf(c.t->diag_text, sizeof c.t->diag_text,
                                "The TIME value %.*s of column %.*s is not a time of day (00:00:00 to 24:00:00).",
                                static_cast<int>(time_text_length(text)), text, name_length,
                                name_length ? column->name : "");
    // snprintf returns the length it would have written; this clamps it to what fits, for example
    // 530 becomes 515.
    c.t->diag_length = n < 0 ? 0 : std::min<int32_t>(n, static_cast<int32_t>(sizeof c.t->diag_text) - 1);
    c.t->diag.native_error = 0;
    // At end, so the read stops; rows is 0, so the host takes none of this block's rows, even rows
    // converted before this one.
    c.t->flags |= YOT_AT_END;
    c.host->rows = 0;
    return c.fail(YOT_FETCH_FAILED);
}

// A value longer than its host column is cut there, a text at its last
// whole character in a UTF-8 session, and counted for the warning at the
// end of the read. The column of a TIME that is no time of day and its
// text, or nulls.
struct no_time_of_day {
    const yot_column* column;
    const unsigned char* area;
};
// Turns one fetched row into host form in place; returns the first TIME that is no time of day,
// leaving later columns of the row unconverted.
no_time_of_day convert_row(const yot_info* info, unsigned char* row, bool utf8, int64_t* cuts) {
    int64_t structs = info->data_width;
    const int64_t indicators = info->data_width + info->struct_bytes;
    for (int64_t k = 0; k < info->column_count; ++k) {
        const yot_column& col = info->columns[k];
        int64_t indicator;
        // memcpy again, as an indicator in a row is not necessarily 8-byte aligned.
        std::memcpy(&indicator, row + indicators + 8 * k, sizeof indicator);
        unsigned char* value = row + col.value_offset;
        const unsigned char* area = row + structs;
        // Checked before the indicator is trusted: marks set by yot_marks_set that survived the
        // fetch mean the driver wrote nothing for this value.
        if (yot_value_unwritten(info, col, indicator, row)) {
            // Nothing of a value the driver did not write; counted as cut.
            ++cuts[k];
            // Every column that owns a structure area still advances structs here, so later
            // columns find their areas.
            if (datetime_type(col.sql_type) || yot_number_as_text(col)) {
                put_double(value, missing());
                structs += yot_datetime_area_bytes(col);
            } else {
                // A character or binary column that was not written becomes all blanks with length
                // 0.
                const int64_t none = 0;
                std::memcpy(row + indicators + 8 * k, &none, sizeof none);
                std::memset(value, ' ', static_cast<size_t>(col.host_length));
                structs += yot_datetime_area_bytes(col);  // a binary column's text area, else none
            }
        } else if (col.binary_as_text) {
            // Its text as its bytes, blank-padded; a cut is counted.
            int64_t n = 0;
            bool cut = false;
            // A null leaves n at 0, so the whole value becomes blanks.
            if (indicator != NULL_DATA)
                n = binary_from_text(reinterpret_cast<const char*>(area), indicator, yot_datetime_area_bytes(col),
                                     reinterpret_cast<char*>(value), col.host_length, &cut);
            // Blank-pads after the n bytes decoded; for a host length of 8 and 5 decoded bytes, 3
            // blanks follow.
            std::memset(value + n, ' ', static_cast<size_t>(col.host_length - n));
            if (cut) ++cuts[k];
            structs += yot_datetime_area_bytes(col);
        } else if (yot_number_as_text(col)) {
            double v = missing();
            if (indicator != NULL_DATA) {
                // Any result other than a value becomes missing; infinities and texts that are no
                // number are also noted for the column.
                const number_text read = number_from_fetched_text(reinterpret_cast<const char*>(area), indicator, &v);
                if (read != number_text::value) v = missing();
                if (read == number_text::not_finite) note_number_not_finite_alias(&col);
                if (read == number_text::not_number) note_no_value_alias(&col, no_value::number);
            }
            put_double(value, v);
            structs += yot_datetime_area_bytes(col);
        } else if (numeric_type(col.sql_type)) {
            if (indicator == NULL_DATA) {
                put_double(value, missing());
            } else {
                // Converts in place from the fetched C type to a double, which overwrites the
                // fetched bytes at the same offset.
                number_to_double(static_cast<number_fetch>(col.number_fetch), reinterpret_cast<const char*>(value),
                                 reinterpret_cast<char*>(value));
                double v;
                std::memcpy(&v, value, sizeof v);
                // An infinite or NaN result is kept as it is and only noted for the column.
                if (!std::isfinite(v)) note_number_not_finite_alias(&col);
            }
        } else if ((col.sql_type == 91 || col.sql_type == 93) && fetched_as_text(col.fetch_form)) {
            bool ambiguous = false, no_date = false, rounded = false;
            // A null becomes missing without calling the parser, so the three flags stay false for
            // nulls.
            const double v = indicator == NULL_DATA ? missing()
                                                    : yot_text_date_value(col, reinterpret_cast<const char*>(area),
                                                                          &ambiguous, &no_date, &rounded);
            // At most one of no-date, date-outside or rounded is noted; a non-null NaN that was
            // not flagged as no-date counts as a date outside.
            if (no_date) note_no_value_alias(&col, col.sql_type == 91 ? no_value::date : no_value::datetime);
            else if (indicator != NULL_DATA && std::isnan(v)) note_date_outside_alias(&col);
            else if (rounded) note_fraction_rounded_alias(&col);
            // The ambiguous note is made on its own, even when another note was made.
            if (ambiguous) note_date_ambiguous_alias(&col);
            put_double(value, v);
            structs += yot_datetime_area_bytes(col);
        } else if (col.sql_type == 91) {
            odbc_date d;
            // memcpy takes the structure out, as the area has no alignment guarantee.
            std::memcpy(&d, area, sizeof d);
            const double v = indicator == NULL_DATA ? missing() : yot_date_value(d, col.format_class);
            if (indicator != NULL_DATA && std::isnan(v)) note_date_outside_alias(&col);
            put_double(value, v);
            // 6 bytes: three 16-bit fields of SQL_DATE_STRUCT; this must match the area bound for
            // the column.
            structs += 6;
        } else if (col.sql_type == 92) {
            double v = missing();
            if (indicator != NULL_DATA) {
                const auto* text = reinterpret_cast<const char*>(area);
                bool rounded = false;
                // The TIME text is read into seconds; a rounded fraction is noted only when the
                // column has a time format.
                const time_text read = column_time_text_read(col.fetch_form, text, time_text_length(text), &v, &rounded);
                if (read == time_text::time && rounded && col.format_class == FORMAT_CLASS_TIME)
                    note_fraction_rounded_alias(&col);
                // A text with no time, in a fetch form that allows any value, becomes missing and
                // is noted rather than stopping the read.
                if (read == time_text::no_time && fetched_of_any_value(col.fetch_form)) {
                    v = missing();
                    note_no_value_alias(&col, no_value::time);
                } else if (read != time_text::time) {
                    // Any other text that is not a time stops the read: duyotget turns this into
                    // the thread's error through time_outside.
                    return {&col, area};
                } else if (col.format_class != FORMAT_CLASS_TIME) {
                    // A valid time in a column whose format is not a time format is stored as
                    // missing.
                    v = missing();
                }
            }
            put_double(value, v);
            // TIME_TEXT_BYTES must equal the area size bound for a TIME column.
            structs += TIME_TEXT_BYTES;
        } else if (col.sql_type == 93) {
            odbc_timestamp ts;
            std::memcpy(&ts, area, sizeof ts);
            // A timestamp gets its host value by the column's format class; a non-null result of
            // NaN is noted as a date outside.
            const double v = indicator == NULL_DATA ? missing() : yot_timestamp_value(ts, col.format_class);
            if (indicator != NULL_DATA && std::isnan(v)) note_date_outside_alias(&col);
            put_double(value, v);
            // 16 bytes: the size of SQL_TIMESTAMP_STRUCT, matching the bound area.
            structs += 16;
        } else if (indicator == NULL_DATA) {
            // A null character value becomes all blanks; its indicator is left at -1.
            std::memset(value, ' ', static_cast<size_t>(col.host_length));
        } else {
            // A value too long for its host column, or of unknown length, is cut to the host
            // length; for example, host length 10 and indicator 14 keep 10 bytes.
            if (indicator == NO_TOTAL || indicator > col.host_length) {
                indicator = col.host_length;
                ++cuts[k];
                // In a UTF-8 session a character value is shortened further to its last whole
                // character; binary values are cut at the byte.
                if (utf8 && !binary_type(col.sql_type))
                    indicator = cut_values_whole_utf8(reinterpret_cast<const char*>(value), indicator);
            }
            // Negative indicators other than those handled above become 0.
            if (indicator < 0) indicator = 0;
            // The indicator is rewritten to the bytes kept, which the blank padding below relies
            // on.
            std::memcpy(row + indicators + 8 * k, &indicator, sizeof indicator);
            // Blanks replace the driver's terminating NUL and the rest of the column: value "abc"
            // in a column of 10 gets 7 blanks.
            std::memset(value + indicator, ' ', static_cast<size_t>(col.host_length - indicator));
        }
    }
    // Both null: every column of the row was converted.
    return {nullptr, nullptr};
}

}  // namespace

int32_t duyotget(yot_host_thread* host) {
    yot_thread* t = host ? host->thread : nullptr;
    const yot_info* info = host && host->read ? host->read->info : nullptr;
    // Any missing record, read, read info or rowset fails with HOST_EBADARG before any ODBC call.
    if (!t || !info || !host->rowset) return HOST_EBADARG;
    fetch_call c{host, t, info, host->read->row_bytes};
    int32_t rc = 0;
    // First use and execute run only as their flags say, so a call after YOT_EXECUTED goes
    // straight to the fetch.
    if (!(t->flags & YOT_CONNECTED)) rc = first_use(c);
    if (rc == 0 && !(t->flags & YOT_EXECUTED)) rc = execute_and_bind(c);
    if (rc != 0) return rc;

    // The marks go into as many rows as one fetch may fill, so any row or value the driver leaves
    // unwritten can be found.
    yot_marks_set(info, static_cast<unsigned char*>(host->rowset), c.row_bytes, t->rows_per_fetch > 1 ? t->rows_per_fetch : 1);
    // SQL_SUCCESS_WITH_INFO (a value cut, 01004) still fetched the rows.
    int32_t fetched = info->raw.fetch(t->hstmt, &t->diag);
    // SQL_SUCCESS_WITH_INFO counts as success: the rows were fetched, and a cut value is counted
    // from the indicators.
    if (fetched == 1) fetched = 0;
    if (fetched == 100) {  // SQL_NO_DATA
        t->flags |= YOT_AT_END;
        host->rows = 0;
        return YOT_END_OF_DATA;
    }
    // Any other status stops the thread with its diagnostics in the host record.
    if (fetched != 0) {
        t->flags |= YOT_AT_END;
        host->rows = 0;
        return c.fail(YOT_FETCH_FAILED);
    }
    // With one row per fetch, rows_fetched is not bound, so 1 is taken.
    const int64_t rows = t->rows_per_fetch > 1 ? static_cast<int64_t>(t->rows_fetched) : 1;
    host->rows = static_cast<int32_t>(rows);
    auto* base = static_cast<unsigned char*>(host->rowset);
    // The session encoding is read once per call and holds for every row of this block.
    const bool utf8 = host_session_utf8(module_host());
    // One cut count per column, summed over all rows of the block; an empty column count gives an
    // empty vector.
    std::vector<int64_t> cuts(static_cast<size_t>(info->column_count > 0 ? info->column_count : 0), 0);
    for (int64_t r = 0; r < rows; ++r) {
        const no_time_of_day bad = convert_row(info, base + r * c.row_bytes, utf8, cuts.data());
        // The first TIME that is no time of day ends the call; cut counts of the rows before it
        // are not reported.
        if (bad.column) return time_outside(c, *bad.column, bad.area);
    }
    // Each column with cuts is reported once per block, with the total for the block.
    for (size_t k = 0; k < cuts.size(); ++k)
        if (cuts[k] > 0) cut_values_count(info, static_cast<int32_t>(k), cuts[k]);
    return 0;
}
