// The one conversion of a host number into a parameter of an integer or
// exact numeric column, for every road that sends one: the write and the
// copy, the update's new values, the keyed read's keys and a procedure
// call's inputs. The column's own SQL type is bound, and the value reaches
// the data source exactly: as the double where the driver converts one
// exactly, else as the shortest decimal text that reads back as the same
// double (a whole double past 2^53 with all its digits).
#pragma once
#include <cstdint>

#include "host/number_text.h"

struct dbms_info;

enum class number_form : uint8_t {
    none,       // no integer or exact numeric type: the road binds a double as it does
    as_double,  // SQL_C_DOUBLE
    as_text,    // SQL_C_CHAR, the slot NUMBER_PARAM_TEXT_BYTES long
    as_bigint,  // SQL_C_SBIGINT: an integer column of a driver that would store a double as a REAL
};

inline constexpr int32_t NUMBER_PARAM_TEXT_BYTES = NUMBER_TEXT_BYTES;

// The form of a number bound with SQL type `sql_type` through the
// connection's driver.
number_form exact_number_form(const dbms_info* info, int32_t sql_type);

// SQL_C_DOUBLE, SQL_C_CHAR or SQL_C_SBIGINT.
int32_t number_form_c_type(number_form form);
// The bytes a value's slot takes in that form.
int32_t number_form_slot_bytes(number_form form);

// The value into `slot` in that form, first rounded half away from zero to
// `scale` fraction digits when scale >= 0 (decimally: 2.675 to two places is
// 2.68, as its text says); *rounded tells whether that changed the value.
// As a 64-bit integer the value is rounded to a whole number whatever the
// scale, and 2^63, the double nearest the largest one, is that one. Answers the length word: 8 for a double or an integer, the text's
// length, or -1 for a value that has no decimal text (an infinity or a NaN)
// or that no 64-bit integer holds.
int64_t put_exact_number(number_form form, double value, int32_t scale, char* slot, bool* rounded);

// Whether a column of `precision` digits, `scale` of them after the point,
// holds the value rounded to its scale.
bool exact_number_fits(double value, int32_t precision, int32_t scale);
