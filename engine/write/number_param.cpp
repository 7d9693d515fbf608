/*
 * Chooses how a host double is bound to an integer or exact numeric column and writes it into the
 * parameter slot. exact_number_form picks the form from the SQL type and the driver's facts.
 * number_form_c_type and number_form_slot_bytes then give the bind's C type and the slot size.
 * put_exact_number fills the slot and answers its length word, and exact_number_fits checks a
 * value against a column's precision. Both round through exact_text, so rounding is always done on
 * decimal text.
 */
#include "engine/write/number_param.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/driver_facts.h"
#include "engine/query/sql_types.h"

namespace {

constexpr int32_t C_CHAR = 1, C_DOUBLE = 8, C_SBIGINT = -25;

bool is_integer(int32_t type) {
    return type == sqlt::TINYINT || type == sqlt::SMALLINT || type == sqlt::INTEGER || type == sqlt::BIGINT;
}
bool is_decimal(int32_t type) { return type == sqlt::NUMERIC || type == sqlt::DECIMAL; }

// The shortest fixed-notation text, rounded to the scale: its length, 0
// for none.
int32_t exact_text(double v, int32_t scale, char* out, bool* rounded) {
    // One byte is kept back so the caller can end the text with a NUL, as the double road does
    // before strtod.
    int32_t n = text_shortest_number(v, true, out, NUMBER_TEXT_BYTES - 1);
    if (n > 0 && scale >= 0) n = text_round_decimal(out, n, scale, rounded);
    return n;
}

}  // namespace

number_form exact_number_form(const dbms_info* info, int32_t sql_type) {
    if (!is_integer(sql_type) && !is_decimal(sql_type)) return number_form::none;
    // The bigint test comes before the text tests, so an integer column on a driver with both
    // facts goes as a 64-bit integer.
    if (is_integer(sql_type) && driver_has(info, driver_fact::stores_bound_doubles_as_reals)) return number_form::as_bigint;
    if (driver_has(info, driver_fact::sends_doubles_with_17_digits)) return number_form::as_text;
    if (is_decimal(sql_type) && driver_has(info, driver_fact::stores_decimal_doubles_as_shortest_text))
        return number_form::as_text;
    return number_form::as_double;
}

int32_t number_form_c_type(number_form form) {
    return form == number_form::as_text ? C_CHAR : form == number_form::as_bigint ? C_SBIGINT : C_DOUBLE;
}

int32_t number_form_slot_bytes(number_form form) { return form == number_form::as_text ? NUMBER_PARAM_TEXT_BYTES : 8; }

bool exact_number_fits(double value, int32_t precision, int32_t scale) {
    char text[NUMBER_TEXT_BYTES];
    bool rounded = false;
    // A negative scale counts as no fraction digits.
    const int32_t n = exact_text(value, scale < 0 ? 0 : scale, text, &rounded);
    if (n <= 0) return false;
    int32_t digits = 0;
    // Counts only the digits before the point: 1234.5 at scale 1 has 4, which is more than the 3
    // that precision 4 allows.
    for (int32_t i = 0; i < n && text[i] != '.'; ++i) digits += text[i] >= '0' && text[i] <= '9';
    // A lone leading zero, as in "0.25" or "-0.25", is no integer digit, so precision 2 and scale
    // 2 hold 0.25.
    if (digits == 1 && (text[0] == '0' || (n > 1 && text[0] == '-' && text[1] == '0'))) digits = 0;
    return digits <= precision - (scale < 0 ? 0 : scale);
}

int64_t put_exact_number(number_form form, double value, int32_t scale, char* slot, bool* rounded) {
    bool changed = false;
    int64_t word = -1;
    if (form == number_form::as_text) {
        const int32_t n = exact_text(value, scale, slot, &changed);
        if (n > 0) word = n;
    } else if (form == number_form::as_bigint) {
        // 2^63 is the double nearest the largest 64-bit integer, which it
        // stands for (a BIGINT's 9223372036854775807 read into the host).
        const double whole = std::round(value);
        // NaN fails both comparisons, so it, an infinity and any whole number beyond ±2^63 leave
        // the word at -1.
        if (whole >= -0x1p63 && whole <= 0x1p63) {
            // Casting 2^63 itself would overflow int64_t.
            const int64_t n = whole == 0x1p63 ? INT64_MAX : static_cast<int64_t>(whole);
            std::memcpy(slot, &n, sizeof n);
            changed = whole != value;
            word = sizeof n;
        }
    } else {
        // A whole number needs no rounding; any other goes through its
        // decimal text, so the rounding is decimal.
        double sent = value;
        // Whole and non-finite values are copied unchanged. For any other value, strtod of the
        // rounded text gives the nearest double: 2.675 at scale 2 becomes "2.68", then 2.68.
        if (scale >= 0 && std::isfinite(value) && value != std::trunc(value)) {
            char text[NUMBER_TEXT_BYTES];
            const int32_t n = exact_text(value, scale, text, &changed);
            if (n > 0) {
                text[n] = 0;
                sent = std::strtod(text, nullptr);
            }
        }
        std::memcpy(slot, &sent, sizeof sent);
        word = sizeof sent;
    }
    if (rounded) *rounded = changed;
    return word;
}
