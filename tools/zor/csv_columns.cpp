#include "tools/zor/csv_columns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/host_calendar.h"
#include "host/number_shape.h"
#include "tools/zor/shown_text.h"

namespace {

constexpr int MAX_NUMBER_WIDTH = 32;
constexpr int MAX_SECOND_DECIMALS = 6;
constexpr size_t MAX_CHARACTER_WIDTH = 32767;

bool digits(std::string_view s, size_t at, size_t n, int* value) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

// The length of an ISO date at the start of the text (a year of four
// digits, or of five from 10000 on, as zor read prints a year past 9999),
// or 0; its days from 1960-01-01 when it is a day of the host's calendar
// (an earlier date would be written as a missing value), else 0 as well.
size_t date_at(std::string_view s, double* days) {
    const size_t year_digits = s.size() > 5 && s[4] != '-' && s[0] != '0' ? 5 : 4;
    const size_t length = year_digits + 6;
    int y = 0, m = 0, d = 0;
    if (s.size() < length || s[year_digits] != '-' || s[year_digits + 3] != '-' || !digits(s, 0, year_digits, &y) ||
        !digits(s, year_digits + 1, 2, &m) || !digits(s, year_digits + 4, 2, &d) || !host_calendar_holds(y, m, d))
        return 0;
    *days = static_cast<double>(host_calendar_days(y, m, d));
    return length;
}

// A field as zor read prints a number: no leading '+' and no zero before a
// further digit. 007, 00501, -01 and +5 are codes whose text a number
// would not give back (0, 0.5, .5, -0 and 1e5 are numbers).
bool number_text(std::string_view f) {
    if (f.empty() || f[0] == '+') return false;
    const size_t i = f[0] == '-' ? 1 : 0;
    return !(i + 1 < f.size() && f[i] == '0' && f[i + 1] >= '0' && f[i + 1] <= '9');
}

bool same_value(const decimal_form& a, const decimal_form& b) {
    if (a.count == 0 || b.count == 0) return a.count == b.count;  // zero, of either sign
    return a.negative == b.negative && a.point == b.point && a.count == b.count &&
           std::memcmp(a.digits, b.digits, static_cast<size_t>(a.count)) == 0;
}

}  // namespace

// A number whose double, written in its shortest form that reads back the
// same, has the field's value: then `zor read` prints it as the same number
// and writing it loses nothing (0.30000000000000004 and 1e+308 are numbers,
// 12345678901234567 is not: its double is 12345678901234568).
bool csv_read_number(std::string_view text, double* value, int* integer_digits, int* decimals) {
    bool inside = false;
    decimal_form given;
    if (!number_shape(text, integer_digits, decimals, &inside, &given)) return false;
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(begin, text.data() + text.size(), *value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(*value)) return false;
    // Up to 15 significant digits, well inside the normal doubles and below
    // 2^53, a decimal is the value of its double's shortest form: two such
    // decimals never share a double (15 digits read into 53 bits come
    // back), and the shortest form has no more digits than the field (from
    // 2^53 on it may be the double's whole integer, 9.8688351879914e17 is
    // 986883518799139968). Most fields are such; only the others are
    // written out to be compared.
    if (inside && given.count <= std::numeric_limits<double>::digits10 && std::fabs(*value) < 0x1p53) return true;
    char shortest[64];
    const auto w = std::to_chars(shortest, shortest + sizeof shortest, *value);
    decimal_form held;
    int i = 0, d = 0;
    return w.ec == std::errc() &&
           number_shape(std::string_view(shortest, static_cast<size_t>(w.ptr - shortest)), &i, &d, &inside, &held) &&
           same_value(given, held);
}

bool csv_read_date(std::string_view text, double* days) {
    const size_t n = date_at(text, days);
    return n > 0 && n == text.size();
}

namespace {

// The time of day hh:mm:ss[.ffffff] that makes up the rest of the text
// from `at`: its seconds, false when it is none. (24 hours is no time here.)
bool time_at(std::string_view text, size_t at, double* seconds, int* decimals) {
    int h = 0, m = 0, s = 0;
    if (text.size() < at + 8 || text[at + 2] != ':' || text[at + 5] != ':' || !digits(text, at, 2, &h) ||
        !digits(text, at + 3, 2, &m) || !digits(text, at + 6, 2, &s) || h > 23 || m > 59 || s > 59)
        return false;
    int64_t micros = 0;
    *decimals = 0;
    if (text.size() > at + 8) {
        if (text[at + 8] != '.' || text.size() == at + 9) return false;
        const size_t n = text.size() - at - 9;
        int fraction = 0;
        if (n > MAX_SECOND_DECIMALS || !digits(text, at + 9, n, &fraction)) return false;
        micros = fraction;
        for (size_t k = n; k < MAX_SECOND_DECIMALS; ++k) micros *= 10;
        *decimals = static_cast<int>(n);
    }
    *seconds = h * 3600.0 + m * 60.0 + s + static_cast<double>(micros) / 1e6;
    return true;
}

// A field as zor read prints a number and as csv_read_number reads one.
bool number_field(std::string_view f, double* v, int* integer_digits, int* decimals) {
    return number_text(f) && csv_read_number(f, v, integer_digits, decimals);
}

}  // namespace

bool csv_read_datetime(std::string_view text, double* seconds, int* decimals) {
    double days = 0, time = 0;
    const size_t at = date_at(text, &days);  // where the time begins, less one
    if (at == 0 || text.size() < at + 1 || (text[at] != 'T' && text[at] != ' ') || !time_at(text, at + 1, &time, decimals))
        return false;
    *seconds = days * 86400.0 + time;
    // Far from 1960 a double holds a second to a few digits: a time just
    // before midnight stays on its day rather than rounding into the next.
    const double next_day = (days + 1) * 86400.0;
    if (*seconds >= next_day) *seconds = std::nextafter(next_day, -HUGE_VAL);
    return true;
}

bool csv_read_time(std::string_view text, double* seconds, int* decimals) {
    if (text.substr(0, 8) == "24:00:00" &&
        (text.size() == 8 || (text.size() > 9 && text[8] == '.' && text.find_first_not_of('0', 9) == std::string_view::npos))) {
        *seconds = 86400;
        *decimals = 0;
        return true;
    }
    return time_at(text, 0, seconds, decimals);
}

bool csv_read_value(csv_kind kind, std::string_view field, double* value, int* decimals) {
    int integer_digits = 0;
    *decimals = 0;
    switch (kind) {
    case csv_kind::number: return number_field(field, value, &integer_digits, decimals);
    case csv_kind::date: return csv_read_date(field, value);
    case csv_kind::datetime: return csv_read_datetime(field, value, decimals);
    case csv_kind::time: return csv_read_time(field, value, decimals);
    case csv_kind::text: break;
    }
    return false;
}

bool csv_infer_columns(const csv_table& table, std::vector<csv_column>* out, std::string* error) {
    out->clear();
    for (size_t k = 0; k < table.header.size(); ++k) {
        csv_column c;
        c.name = table.header[k];
        bool any = false, numbers = true, dates = true, datetimes = true;
        int int_width = 1, decimals = 0, second_decimals = 0;
        bool negative = false;
        size_t widest = 1;
        for (size_t row = 0; row < table.size(); ++row) {
            const std::string_view f = table.field(row, k);
            if (f.empty()) continue;
            any = true;
            if (f.size() > MAX_CHARACTER_WIDTH) {
                *error = "line " + std::to_string(table.line(row)) + ": the value of column '" + shown_text(c.name) + "' is " +
                         std::to_string(f.size()) + " bytes long; a character value holds at most " +
                         std::to_string(MAX_CHARACTER_WIDTH);
                return false;
            }
            widest = std::max(widest, f.size());
            double v;
            int i = 0, d = 0;
            if (numbers && number_field(f, &v, &i, &d)) {
                int_width = std::max(int_width, i);
                decimals = std::max(decimals, d);
                negative = negative || f[0] == '-';
            } else {
                numbers = false;
            }
            if (dates && !csv_read_date(f, &v)) dates = false;
            if (datetimes && csv_read_datetime(f, &v, &d)) second_decimals = std::max(second_decimals, d);
            else datetimes = false;
        }
        const int number_width = int_width + (negative ? 1 : 0) + (decimals > 0 ? decimals + 1 : 0);
        if (any && numbers) {
            // Numbers too wide for a w.d format are doubles without one.
            const bool fits = number_width <= MAX_NUMBER_WIDTH;
            c.kind = csv_kind::number;
            c.width = static_cast<int16_t>(fits ? number_width : 0);
            c.decimals = static_cast<int16_t>(fits ? decimals : 0);
            c.format = nullptr;
        } else if (any && dates) {
            c.kind = csv_kind::date;
            c.width = 9;
            c.format = "DATE";
        } else if (any && datetimes) {
            c.kind = csv_kind::datetime;
            c.width = static_cast<int16_t>(second_decimals > 0 ? 20 + second_decimals : 20);
            c.decimals = static_cast<int16_t>(second_decimals);
            c.format = "DATETIME";
        } else {
            c.width = static_cast<int16_t>(widest);
        }
        out->push_back(std::move(c));
    }
    return true;
}

std::vector<host_column_spec> csv_host_columns(const std::vector<csv_column>& columns) {
    std::vector<host_column_spec> specs;
    for (const csv_column& c : columns) {
        host_column_spec s{};
        s.name = c.name.data();
        s.name_length = static_cast<int16_t>(std::min<size_t>(c.name.size(), INT16_MAX));
        s.host_kind = c.kind == csv_kind::text ? HOST_KIND_CHAR : HOST_KIND_NUMERIC;
        s.width = c.width;
        s.decimals = c.decimals;
        s.format = c.format;
        s.format_class = c.kind == csv_kind::date       ? FORMAT_CLASS_DATE
                         : c.kind == csv_kind::datetime ? FORMAT_CLASS_DATETIME
                         : c.kind == csv_kind::time     ? FORMAT_CLASS_TIME
                                                        : 0;
        specs.push_back(s);
    }
    return specs;
}

void csv_put_value(const csv_column& column, const table_column& at, std::string_view field, void* host_row) {
    auto* place = static_cast<unsigned char*>(host_row) + at.value_offset;
    if (column.kind == csv_kind::text) {
        const size_t width = at.value_length > 0 ? static_cast<size_t>(at.value_length) : 0;
        std::memset(place, ' ', width);
        std::memcpy(place, field.data(), std::min(width, field.size()));
        return;
    }
    double v = std::numeric_limits<double>::quiet_NaN();
    int a = 0;
    if (!field.empty()) {
        // The column's values were all read as numbers when it was found:
        // only the value is wanted now.
        if (column.kind == csv_kind::number)
            (void)std::from_chars(field.data() + (field[0] == '+' ? 1 : 0), field.data() + field.size(), v);
        else (void)csv_read_value(column.kind, field, &v, &a);
    }
    std::memcpy(place, &v, sizeof v);
}
