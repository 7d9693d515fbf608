/*
 * Turns one column value of a host row into its field text in an external-table data line. Types
 * stored as doubles, such as integers, floats, decimals, dates, times and timestamps, are read
 * from the row as a double, and a missing value gives an empty field. Integer columns pass through
 * loader_whole_number, which rounds and counts changed values. Other values are character bytes
 * that go through append_escaped, using the delimiter and escape of the shared line_format. Only
 * an integer outside the 64-bit range makes the call fail.
 */
#include "engine/bulk/external_value_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/bulk/external_load.h"
#include "engine/bulk/loader_values.h"
#include "engine/query/column_record.h"
#include "engine/query/sql_types.h"
#include "engine/text/text_datetime.h"
#include "engine/text/text_padded.h"
#include "host/number_text.h"

namespace {

// Handled in the last numeric branch, through dt_to_odbc_time2 and the column's decimal digits.
constexpr int16_t SS_TIME2 = -154;
// 2^63: whole values in [-2^63, 2^63) fit an int64_t exactly.
constexpr double TWO_POW_63 = 9223372036854775808.0;

// Any double whose exponent bits are all ones, whether NaN or infinity, counts as missing and
// gives an empty field.
bool missing(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return ((bits >> 52) & 0x7FF) == 0x7FF;
}

bool is_integer_type(int16_t t) {
    return t == sqlt::BIT || t == sqlt::TINYINT || t == sqlt::SMALLINT || t == sqlt::INTEGER || t == sqlt::BIGINT;
}
bool is_float_type(int16_t t) { return t == sqlt::FLOAT || t == sqlt::REAL || t == sqlt::DOUBLE; }

// Pads with leading zeros to the width; for example 7 at width 2 gives 07, and width 0 adds no
// padding.
void put_digits(std::string& line, int64_t value, int width) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    for (auto n = r.ptr - digits; n < width; ++n) line.push_back('0');
    line.append(digits, r.ptr);
}
void put_date(std::string& line, int y, int m, int d) {
    put_digits(line, y, 4);
    line.push_back('-');
    put_digits(line, m, 2);
    line.push_back('-');
    put_digits(line, d, 2);
}
void put_time(std::string& line, int h, int m, int s) {
    put_digits(line, h, 2);
    line.push_back(':');
    put_digits(line, m, 2);
    line.push_back(':');
    put_digits(line, s, 2);
}

bool all_blank(const char* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (p[i] != ' ') return false;
    return true;
}

}  // namespace

// Copies each run of plain bytes in one append and puts the escape before each delimiter, line
// feed, carriage return, escape or NUL. With delimiter '|' and escape '\', a|b becomes a\|b.
void append_escaped(const line_format& f, const char* bytes, int64_t length, std::string& line) {
    const char* start = bytes;
    const char* end = bytes + length;
    for (const char* p = bytes; p < end; ++p) {
        const char c = *p;
        if (c == f.delimiter || c == '\n' || c == '\r' || c == f.escape || c == 0) {
            line.append(start, p);
            line.push_back(f.escape);
            // A NUL byte cannot stand in the text: the escape with a zero digit stands for it.
            line.push_back(c == 0 ? '0' : c);
            start = p + 1;
        }
    }
    line.append(start, end);
}

int32_t append_value_text(const line_format& f, const table_column& t, const column_record& r, const char* host_row,
                          std::string& line) {
    // A column with its own value pointer is read there; otherwise the value sits at its offset in
    // the host row.
    const char* value = t.value_pointer ? static_cast<const char*>(t.value_pointer) : host_row + t.value_offset;
    const int16_t type = r.sql_type;
    const bool numeric = is_integer_type(type) || is_float_type(type) || type == sqlt::NUMERIC ||
                         type == sqlt::DECIMAL || type == sqlt::DATE || type == sqlt::TIME ||
                         type == sqlt::TIMESTAMP || type == SS_TIME2;
    if (numeric) {
        double v;
        std::memcpy(&v, value, sizeof v);
        if (missing(v)) return 0;
        if (is_integer_type(type) || loader_integer_column(r)) {
            // Rounded as the insert road rounds a fraction, and counted.
            const double whole = loader_integer_column(r) ? loader_whole_number(t, v) : std::trunc(v);
            // The comparison form also rejects NaN, since both tests fail for it.
            if (!(whole >= -TWO_POW_63 && whole < TWO_POW_63)) return EXT_VALUE_RANGE;
            put_digits(line, static_cast<int64_t>(whole), 0);
        } else if (type == sqlt::NUMERIC || type == sqlt::DECIMAL) {
            line += text_shortest_number(v, true);
        } else if (is_float_type(type)) {
            line += text_shortest_number(v, false);
        } else if (type == sqlt::DATE) {
            odbc_date d{};
            // A return of 1 from the conversion leaves the field empty.
            if (dt_to_odbc_date(v, t.format_class, &d) != 1) put_date(line, d.year, d.month, d.day);
        } else if (type == sqlt::TIME) {
            // Its fraction digits reach the column, as the insert road sends them.
            char text[DT_TIME_TEXT_BYTES];
            int32_t n = 0;
            if (dt_to_time_text(v, t.format_class, loader_time_digits(f.info, f.created, t, r), text, &n) != 1)
                line.append(text, static_cast<size_t>(n));
        } else if (type == sqlt::TIMESTAMP) {
            odbc_timestamp ts{};
            if (dt_to_odbc_timestamp(v, t.format_class, f.timestamp_decimals, &ts) != 1) {
                put_date(line, ts.year, ts.month, ts.day);
                line.push_back(' ');
                put_time(line, ts.hour, ts.minute, ts.second);
                line.push_back('.');
                // The fraction is in nanoseconds, so 123456000 becomes the six digits 123456.
                put_digits(line, ts.fraction / 1000, 6);
            }
        } else {
            odbc_time2 tm{};
            const int32_t s = r.desc.decimal_digits;
            if (dt_to_odbc_time2(v, t.format_class, s, &tm) != 1) {
                put_time(line, tm.hour, tm.minute, tm.second);
                if (s > 0) {
                    // The conversion fills the fraction in nanoseconds.
                    std::string nine;
                    put_digits(nine, static_cast<int64_t>(tm.fraction % 1000000000u), 9);
                    line.push_back('.');
                    // For example, with s = 3 and a fraction of 500000000, the nine digits
                    // 500000000 are cut to .500; s above 9 keeps all nine.
                    line.append(nine, 0, static_cast<size_t>(s > 9 ? 9 : s));
                }
            }
        }
        return 0;
    }

    if (t.host_kind == HOST_KIND_VARYING && t.varying_kind > 0) {
        const host_varying_value v = host_varying_at(t, value, host_row);
        // An empty varying value gives an empty field.
        if (v.length == 0) return 0;
        append_escaped(f, v.text, v.length, line);
        return 0;
    }
    // The host value's own bytes: the DBMS column's host length can be
    // several times longer, and the bytes past the value are a neighbour's.
    int64_t n = t.value_length;
    // The shorter of the host value's length and the column's positive host length.
    if (r.host_length > 0 && r.host_length < n) n = r.host_length;
    // An all-blank value gives an empty field, the same as a missing one.
    if (n <= 0 || all_blank(value, n)) return 0;
    append_escaped(f, value, text_trimmed_length(value, n), line);
    return 0;
}
