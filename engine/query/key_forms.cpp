#include "engine/query/key_forms.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/dbms_value_facts.h"
#include "engine/core/driver_facts.h"
#include "engine/text/text_datetime.h"

namespace {

constexpr int16_t T_REAL = 7, T_DOUBLE = 8, T_VARCHAR = 12, T_TIMESTAMP = 93, T_TINYINT = -6,
                  T_BIGINT = -5;
constexpr int32_t C_CHAR = 1, C_FLOAT = 7, C_DOUBLE = 8, C_SBIGINT = -25, C_UBIGINT = -27;
constexpr int64_t NULL_DATA = -1;
// Every whole number below 2^53 is a double of its own.
constexpr double EXACT_WHOLE = 9007199254740992.0;
// A key's relative distance to any value the driver reads as it through 15
// significant digits: the 15th digit's half unit is at most 5e-15 of it.
constexpr double READ_RANGE = 1e-14;
// The lengths of a datetime text's parts: YYYY-MM-DD, hh:mm:ss.
constexpr int64_t DATE_CHARS = 10, TIME_CHARS = 8;
constexpr int64_t DATETIME_TEXT = 24;  // room for each text of a datetime key

bool integer_type(int16_t t) { return t == 4 || t == 5 || t == T_BIGINT || t == T_TINYINT; }

// The integers whose nearest double is `d` (ties to the even one); false
// when none is one of 64 bits, signed or not.
bool integers_read_as(double d, __int128* low, __int128* high) {
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    const auto k = static_cast<__int128>(d);
    if (std::fabs(d) < EXACT_WHOLE) {
        *low = *high = k;
        return true;
    }
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const bool even = (bits & 1) == 0;
    const auto down = static_cast<__int128>(d - std::nextafter(d, -HUGE_VAL));
    const auto up = static_cast<__int128>(std::nextafter(d, HUGE_VAL) - d);
    // A half spacing of 1/2 holds no other integer; a tie goes to the even double.
    *low = k - down / 2;
    *high = k + up / 2;
    if (down % 2 == 0 && !even) ++*low;
    if (up % 2 == 0 && !even) --*high;
    const __int128 least = INT64_MIN, most = UINT64_MAX;
    if (*high < least || *low > most) return false;
    if (*low < least) *low = least;
    if (*high > most) *high = most;
    return true;
}

const char* const k_plain[] = {KEY_NAME, " = ", KEY_MARKER, nullptr};
const char* const k_range[] = {KEY_NAME, " BETWEEN ", KEY_MARKER, " AND ", KEY_MARKER, nullptr};
const char* const k_read_number[] = {KEY_NAME, " BETWEEN ", KEY_MARKER, " AND ", KEY_MARKER, " AND CAST(CAST(",
                                     KEY_NAME, " AS TEXT) AS REAL) = ", KEY_MARKER, nullptr};
// A datetime's text begins with its date; after it a blank or a T, its
// time, and its fraction if any.
const char* const k_read_datetime[] = {KEY_NAME,   " >= ",           KEY_MARKER, " AND ", KEY_NAME,
                                       " < ",      KEY_MARKER,       " AND substr(", KEY_NAME, ", 1, 10) = ",
                                       KEY_MARKER, " AND substr(",   KEY_NAME,   ", 12, 8) = ", KEY_MARKER,
                                       " AND CAST(substr(", KEY_NAME, ", 20) AS REAL) = ", KEY_MARKER, nullptr};

}  // namespace

key_form key_form_of(const dbms_info* info, const table_column& column, int16_t sql_type) {
    if (column.host_kind != HOST_KIND_NUMERIC) return key_form::plain;
    if (sql_type == T_TIMESTAMP) return value_facts_of(info).datetimes_as_text ? key_form::read_datetime : key_form::plain;
    if (sql_type == 91 || sql_type == 92 || sql_type == -154) return key_form::plain;
    if (driver_has(info, driver_fact::converts_with_15_digits)) return key_form::read_number;
    if (integer_type(sql_type) && driver_has(info, driver_fact::compares_integers_with_doubles_exactly))
        return key_form::as_range;
    return sql_type == T_REAL ? key_form::as_float : key_form::plain;
}

int64_t key_form_slot_bytes(key_form form) {
    switch (form) {
    case key_form::as_float: return 8;
    case key_form::as_range: return 16;                                     // the range's ends
    case key_form::read_number: return 24;                                  // the range's ends and the key
    case key_form::read_datetime: return 32 + 3 * DATETIME_TEXT;            // fraction, lengths, texts
    default: return 0;
    }
}

const char* const* key_form_pieces(key_form form) {
    switch (form) {
    case key_form::as_range: return k_range;
    case key_form::read_number: return k_read_number;
    case key_form::read_datetime: return k_read_datetime;
    default: return k_plain;
    }
}

key_binds fill_key_form(key_form form, const table_column& column, const double* value, char* slot, int64_t* length) {
    key_binds b;
    const auto bind = [&](int32_t c_type, int32_t type, uint64_t bind_size, char* at, int64_t* word) {
        b.at[b.count++] = {c_type, type, bind_size, at, word};
    };
    *length = NULL_DATA;
    switch (form) {
    case key_form::as_float: {
        // A key no float holds is no value of the column.
        if (value && std::isfinite(static_cast<float>(*value))) {
            const auto f = static_cast<float>(*value);
            std::memcpy(slot, &f, sizeof f);
            *length = sizeof f;
        }
        bind(C_FLOAT, T_REAL, 7, slot, length);
        break;
    }
    case key_form::as_range: {
        // No integer read as the key: an empty range.
        __int128 low = 1, high = 0;
        if (value) {
            if (!integers_read_as(*value, &low, &high)) low = 1, high = 0;
            *length = 8;
        }
        const bool wide = high > INT64_MAX;
        if (wide && low < 0) low = 0;
        for (int end = 0; end < 2; ++end) {
            const __int128 v = end == 0 ? low : high;
            if (wide) {
                const auto u = static_cast<uint64_t>(v);
                std::memcpy(slot + 8 * end, &u, sizeof u);
            } else {
                const auto s = static_cast<int64_t>(v);
                std::memcpy(slot + 8 * end, &s, sizeof s);
            }
            bind(wide ? C_UBIGINT : C_SBIGINT, T_BIGINT, 20, slot + 8 * end, length);
        }
        break;
    }
    case key_form::read_number: {
        if (value) {
            const double d = *value;
            const double reach = std::fabs(d) * READ_RANGE;
            const double ends[3] = {d - reach, d + reach, d};
            std::memcpy(slot, ends, sizeof ends);
            *length = 8;
        }
        for (int k = 0; k < 3; ++k) bind(C_DOUBLE, T_DOUBLE, 15, slot + 8 * k, length);
        break;
    }
    case key_form::read_datetime: {
        auto* lengths = reinterpret_cast<int64_t*>(slot + 8);  // date, bound, time
        char* date = slot + 32;
        char* bound = date + DATETIME_TEXT;
        char* time = bound + DATETIME_TEXT;
        lengths[0] = lengths[1] = lengths[2] = NULL_DATA;
        odbc_timestamp ts{};
        if (value && dt_to_odbc_timestamp(*value, column.format_class, 6, &ts) == 0 && ts.year >= 0 && ts.year <= 9999) {
            std::snprintf(date, DATETIME_TEXT, "%04d-%02u-%02u", ts.year, ts.month, ts.day);
            // The day and a mark past every time of it, written from the parts:
            // copying `date` into the same slot reads as an overlap to the compiler.
            std::snprintf(bound, DATETIME_TEXT, "%04d-%02u-%02u~", ts.year, ts.month, ts.day);
            std::snprintf(time, DATETIME_TEXT, "%02u:%02u:%02u", ts.hour, ts.minute, ts.second);
            const double fraction = static_cast<double>(ts.fraction / 1000) / 1e6;
            std::memcpy(slot, &fraction, sizeof fraction);
            lengths[0] = DATE_CHARS, lengths[1] = DATE_CHARS + 1, lengths[2] = TIME_CHARS;
            *length = 8;
        }
        bind(C_CHAR, T_VARCHAR, DATE_CHARS, date, &lengths[0]);
        bind(C_CHAR, T_VARCHAR, DATE_CHARS + 1, bound, &lengths[1]);
        bind(C_CHAR, T_VARCHAR, DATE_CHARS, date, &lengths[0]);
        bind(C_CHAR, T_VARCHAR, TIME_CHARS, time, &lengths[2]);
        bind(C_DOUBLE, T_DOUBLE, 15, slot, length);
        break;
    }
    default: break;
    }
    return b;
}
