// How a number column is fetched and turned into the host double. Numbers
// are fetched as SQL_C_DOUBLE, with exceptions that every data source
// takes:
// - BIT is fetched as SQL_C_STINYINT and delivered as 0 or 1: a driver may
//   write one byte of a BIT into an 8-byte double buffer, and for SQL_C_BIT
//   leave the length word as the last row left it (MariaDB Connector/ODBC:
//   a value after a NULL would read as NULL).
// - BIGINT is fetched as SQL_C_SBIGINT (SQL_C_UBIGINT when the driver calls
//   it unsigned) and delivered as the nearest double: a driver may refuse
//   the double fetch of a value a double cannot hold exactly (22003). Where
//   the driver's integer conversion cuts a REAL the column holds (a driver
//   fact, marked in the describe), it is fetched as SQL_C_DOUBLE.
// and one that a driver fact decides: where the driver's conversions of a
// number cannot be trusted at all, every number column is fetched as its
// text (SQL_C_CHAR, into an area as a date's text is) and read by the
// engine's own number reader; a text that is no number reads as missing.
// Otherwise the fetched value takes the 8 bytes of the host value.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/text/number_read.h"
#include "records/col_desc.h"

enum class number_fetch : uint8_t { as_double, as_bit, as_sbigint, as_ubigint, as_text };

// The describe's col_desc::number_form.
inline constexpr uint8_t NUMBER_FORM_BY_TYPE = 0;
inline constexpr uint8_t NUMBER_FORM_DOUBLE = 1;  // a BIGINT fetched as a double
inline constexpr uint8_t NUMBER_FORM_TEXT = 2;    // any number fetched as text

inline number_fetch number_fetch_of(const col_desc& described) {
    constexpr int16_t BIT = -7, BIGINT = -5;
    if (described.number_form == NUMBER_FORM_TEXT) return number_fetch::as_text;
    if (described.sql_type == BIT) return number_fetch::as_bit;
    if (described.sql_type == BIGINT && described.number_form != NUMBER_FORM_DOUBLE)
        return described.unsigned_bigint ? number_fetch::as_ubigint : number_fetch::as_sbigint;
    return number_fetch::as_double;
}

// The bytes of a number's text area: the longest text a driver writes for
// a number it holds ("-1.23456789012346e-308", "-9223372036854775808") and
// room to spare; a longer text is no number.
inline constexpr int32_t NUMBER_FETCH_TEXT_BYTES = 40;

inline int32_t number_c_type(number_fetch f) {
    switch (f) {
    case number_fetch::as_bit: return -26;      // SQL_C_STINYINT
    case number_fetch::as_sbigint: return -25;  // SQL_C_SBIGINT
    case number_fetch::as_ubigint: return -27;  // SQL_C_UBIGINT
    case number_fetch::as_text: return 1;       // SQL_C_CHAR
    default: return 8;                          // SQL_C_DOUBLE
    }
}

// The double of a number fetched as text, from its area and the driver's
// length word (not NULL): a text the area could not hold whole is no number.
inline number_text number_from_fetched_text(const char* fetched, int64_t indicator, double* out) {
    if (indicator < 0 || indicator >= NUMBER_FETCH_TEXT_BYTES) return number_text::not_number;
    return number_text_read(fetched, static_cast<size_t>(indicator), out);
}

// The host double of a fetched non-NULL value; `fetched` and `value` may be
// the same place. A text takes number_from_fetched_text, which needs its
// length: here it is the missing value.
inline void number_to_double(number_fetch f, const char* fetched, char* value) {
    double v;
    switch (f) {
    case number_fetch::as_bit:
        v = *fetched != 0 ? 1.0 : 0.0;
        break;
    case number_fetch::as_sbigint: {
        int64_t n;
        std::memcpy(&n, fetched, sizeof n);
        v = static_cast<double>(n);
        break;
    }
    case number_fetch::as_ubigint: {
        uint64_t n;
        std::memcpy(&n, fetched, sizeof n);
        v = static_cast<double>(n);
        break;
    }
    case number_fetch::as_text: {
        const uint64_t missing = 0xFFFFD10000000000ull;
        std::memcpy(value, &missing, sizeof missing);
        return;
    }
    default:
        if (fetched != value) std::memcpy(value, fetched, sizeof v);
        return;
    }
    std::memcpy(value, &v, sizeof v);
}

// A host double into the fetched form, for a driver that takes the bound
// row back (an update by set position); false when the fetched form cannot
// hold it (a fraction or out of range for a BIGINT, other than 0 or 1 for
// a BIT, and always for a text: the text's driver is not trusted with it).
inline bool double_to_number(number_fetch f, double v, char* place) {
    switch (f) {
    case number_fetch::as_bit: {
        if (v != 0.0 && v != 1.0) return false;
        const int8_t b = v != 0.0 ? 1 : 0;
        std::memcpy(place, &b, sizeof b);
        return true;
    }
    case number_fetch::as_sbigint: {
        if (!(v >= -0x1p63 && v < 0x1p63) || static_cast<double>(static_cast<int64_t>(v)) != v) return false;
        const int64_t n = static_cast<int64_t>(v);
        std::memcpy(place, &n, sizeof n);
        return true;
    }
    case number_fetch::as_text:
        return false;
    case number_fetch::as_ubigint: {
        if (!(v >= 0.0 && v < 0x1p64) || static_cast<double>(static_cast<uint64_t>(v)) != v) return false;
        const uint64_t n = static_cast<uint64_t>(v);
        std::memcpy(place, &n, sizeof n);
        return true;
    }
    default:
        std::memcpy(place, &v, sizeof v);
        return true;
    }
}
