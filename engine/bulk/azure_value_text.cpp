// The text of one host value in a row of an Azure Synapse load.
#include "engine/bulk/azure_value_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/bulk/azure_row_text.h"
#include "engine/bulk/external_load.h"
#include "engine/bulk/loader_values.h"
#include "engine/core/option_lookup.h"
#include "engine/query/column_record.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/sql_types.h"
#include "engine/text/text_datetime.h"
#include "engine/text/text_padded.h"

namespace {

constexpr double TWO_POW_63 = 9223372036854775808.0;
// A time with fractions of a second, as SQL Server's drivers describe it:
// its host value is a number like any time's, never character bytes.
constexpr int16_t SS_TIME2 = -154;

bool is_integer(int16_t t) {
    return t == sqlt::INTEGER || t == sqlt::SMALLINT || t == sqlt::TINYINT || t == sqlt::BIGINT || t == sqlt::BIT;
}

void put(std::string& out, const char* format, int a, int b, int c) {
    char area[16];
    const int n = std::snprintf(area, sizeof area, format, a, b, c);
    out.append(area, static_cast<size_t>(n));
}

bool is_varying(const table_column& t) { return t.host_kind == HOST_KIND_VARYING && t.varying_kind > 0; }

// The fraction digits of a TIMESTAMP column's host length (20 + digits),
// at most the host's.
int32_t timestamp_digits(const column_record& r) {
    if (r.host_length < 19) return DT_HOST_FRACTION_DIGITS;  // not known
    return std::clamp<int32_t>(r.host_length - 20, 0, DT_HOST_FRACTION_DIGITS);
}

// Characters of a text: bytes in a single-byte session.
int64_t characters(host_string_service* chars, const char* p, int64_t n) {
    int64_t count = n;
    if (chars && chars->ops->measure(chars, p, n, &count, nullptr, 0) != 0) count = n;
    return count;
}

// Bytes of the first `count` characters.
int64_t prefix(host_string_service* chars, const char* p, int64_t n, int64_t count) {
    if (!chars) return count < n ? count : n;
    int64_t bytes = n;
    if (chars->ops->prefix_length(chars, p, n, count, &bytes, 0) != 0 || bytes > n) bytes = n;
    return bytes;
}

}  // namespace

int16_t azsyn_type(const column_record& r) { return r.declared_sql_type != 0 ? r.declared_sql_type : r.sql_type; }

azsyn_form azsyn_form_of(int16_t t) {
    if (is_integer(t) || t == sqlt::NUMERIC || t == sqlt::DECIMAL || t == sqlt::FLOAT || t == sqlt::REAL ||
        t == sqlt::DOUBLE || t == sqlt::DATE || t == sqlt::TIME || t == sqlt::TIMESTAMP || t == SS_TIME2)
        return azsyn_form::scalar;
    if (t == sqlt::BINARY || t == sqlt::VARBINARY || t == sqlt::LONGVARBINARY) return azsyn_form::binary;
    return azsyn_form::character;
}

int32_t azsyn_scalar_text(const table_column& t, const column_record& r, int16_t type, const char* host_row,
                          std::string& out, int32_t time_digits) {
    out.clear();
    const char* value = t.value_pointer ? static_cast<const char*>(t.value_pointer) : host_row + t.value_offset;
    double v;
    std::memcpy(&v, value, sizeof v);
    if (azsyn_is_missing(v)) return 0;
    char area[AZ_NUMBER_BYTES];
    size_t n = 0;
    if (is_integer(type)) {
        // Rounded as the insert road rounds a fraction, and counted.
        const double whole = loader_integer_column(r) ? loader_whole_number(t, v) : std::trunc(v);
        if (!(whole >= -TWO_POW_63 && whole < TWO_POW_63)) return EXT_VALUE_RANGE;
        n = azsyn_number_text(whole, azure_number::integer, area);
    } else if (type == sqlt::NUMERIC || type == sqlt::DECIMAL) {
        // The shortest text of the double, as the insert road sends it: the
        // double printed to the column's decimals is another number
        // (12345678901.2345 is 12345678901.234501 at six).
        n = azsyn_number_text(v, azure_number::fixed, area);
    } else if (type == sqlt::FLOAT || type == sqlt::REAL || type == sqlt::DOUBLE) {
        n = azsyn_number_text(v, azure_number::floating, area);
    } else {
        if (type == sqlt::DATE) {
            odbc_date d{};
            if (dt_to_odbc_date(v, t.format_class, &d) != 1) put(out, "%04d-%02d-%02d", d.year, d.month, d.day);
        } else if (type == sqlt::TIME) {
            // Its fraction digits reach the column, as the insert road sends them.
            char text[DT_TIME_TEXT_BYTES];
            int32_t length = 0;
            if (dt_to_time_text(v, t.format_class, time_digits, text, &length) != 1)
                out.append(text, static_cast<size_t>(length));
        } else if (type == SS_TIME2) {
            odbc_time2 tm{};
            const int32_t digits = r.desc.decimal_digits > 7 ? 7 : r.desc.decimal_digits;
            if (dt_to_odbc_time2(v, t.format_class, digits, &tm) != 1) {
                put(out, "%02d:%02d:%02d", tm.hour, tm.minute, tm.second);
                if (digits > 0) {
                    // The conversion fills the fraction in nanoseconds, cut to the column's digits.
                    char nine[16];
                    std::snprintf(nine, sizeof nine, ".%09u", static_cast<unsigned>(tm.fraction % 1000000000u));
                    out.append(nine, static_cast<size_t>(digits + 1));
                }
            }
        } else {
            // Rounded once to the microseconds the host holds (the column's
            // digits when fewer), as the insert road rounds; the field keeps
            // its nine digits.
            odbc_timestamp ts{};
            if (dt_to_odbc_timestamp(v, t.format_class, timestamp_digits(r), &ts) != 1) {
                put(out, "%04d-%02d-%02d ", ts.year, ts.month, ts.day);
                put(out, "%02d:%02d:%02d", ts.hour, ts.minute, ts.second);
                char nine[16];
                const int n = std::snprintf(nine, sizeof nine, ".%09u", static_cast<unsigned>(ts.fraction % 1000000000u));
                out.append(nine, static_cast<size_t>(n));
            }
        }
        return 0;
    }
    out.append(area, n);
    return 0;
}

std::string_view azsyn_value_bytes(const table_column& t, const column_record& r, const char* host_row) {
    const char* value = t.value_pointer ? static_cast<const char*>(t.value_pointer) : host_row + t.value_offset;
    if (is_varying(t)) {
        const host_varying_value v = host_varying_at(t, value, host_row);
        return {v.text ? v.text : value, static_cast<size_t>(v.length)};
    }
    // The host value's own bytes: the DBMS column's host length can be
    // several times longer, and the bytes past the value are a neighbour's.
    int64_t n = t.value_length;
    if (r.host_length > 0 && r.host_length < n) n = r.host_length;
    return {value, static_cast<size_t>(n > 0 ? text_trimmed_length(value, n) : 0)};
}

status_t azsyn_char_value(const azsyn_char_session& s, const table_column& t, const column_record& r,
                          const char* host_row, std::string& conv, azsyn_char_text* out, int32_t* tc_status) {
    *out = {};
    std::string_view v = azsyn_value_bytes(t, r, host_row);
    if (v.empty()) {
        if (dravello_is(s.blank_mode, "YES") || (dravello_is(s.blank_mode, "ZOR") && r.desc.nullable != 0)) {
            out->empty = true;
            return 0;
        }
        // The replacement text, no longer than the column takes.
        const int64_t host_length = r.host_length > 0 ? r.host_length : t.value_length;
        const auto whole_text = static_cast<int64_t>(s.blank_text.size());
        int64_t n = whole_text;
        if (is_varying(t)) {
            if (r.desc.column_size > 0) n = prefix(s.chars, s.blank_text.data(), n, static_cast<int64_t>(r.desc.column_size));
        } else {
            if (host_length > 0 && n > host_length) n = host_length;
            int64_t whole = n;
            if (s.chars && n < whole_text && s.chars->ops->measure(s.chars, s.blank_text.data(), n, nullptr, &whole, 0) == 0 &&
                whole <= n)
                n = whole;
        }
        v = s.blank_text.substr(0, static_cast<size_t>(n));
        if (v.empty()) {
            out->empty = true;
            return 0;
        }
    } else if (r.desc.sql_type == sqlt::BIT) {
        const char c = v[0];
        out->text = (c == 'T' || c == 't' || c == '1') ? "1" : "0";
        return 0;
    } else if (r.desc.column_size > 0) {
        const int64_t size = static_cast<int64_t>(r.desc.column_size);
        const auto n = static_cast<int64_t>(v.size());
        host_string_service* chars = s.chars;
        if (n > size && characters(chars, v.data(), n) > size) v = v.substr(0, static_cast<size_t>(prefix(chars, v.data(), n, size)));
    }
    if (s.to_utf8) {
        if (conv.size() < static_cast<size_t>(AZ_CONV_CAPACITY)) conv.resize(static_cast<size_t>(AZ_CONV_CAPACITY));
        int64_t produced = 0;
        transcode_status st{};
        const int32_t rc = s.to_utf8->ops->convert(s.to_utf8, v.data(), static_cast<int64_t>(v.size()), conv.data(),
                                                   AZ_CONV_CAPACITY, &produced, &st);
        if (rc != 0) {
            *tc_status = rc;
            return AZ_UTF8_FAILED;
        }
        v = std::string_view(conv.data(), static_cast<size_t>(produced));
    }
    out->text = v;
    return 0;
}
