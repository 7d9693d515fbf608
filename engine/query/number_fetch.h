// How a number column is fetched and turned into the host double. Numbers
// are fetched as SQL_C_DOUBLE, with two exceptions that every data source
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
// Either way the fetched value takes the 8 bytes of the host value.
#pragma once
#include <cstdint>
#include <cstring>

#include "records/col_desc.h"

enum class number_fetch : uint8_t { as_double, as_bit, as_sbigint, as_ubigint };

inline number_fetch number_fetch_of(const col_desc& described) {
    constexpr int16_t BIT = -7, BIGINT = -5;
    if (described.sql_type == BIT) return number_fetch::as_bit;
    if (described.sql_type == BIGINT && !described.bigint_as_double)
        return described.unsigned_bigint ? number_fetch::as_ubigint : number_fetch::as_sbigint;
    return number_fetch::as_double;
}

inline int32_t number_c_type(number_fetch f) {
    switch (f) {
    case number_fetch::as_bit: return -26;      // SQL_C_STINYINT
    case number_fetch::as_sbigint: return -25;  // SQL_C_SBIGINT
    case number_fetch::as_ubigint: return -27;  // SQL_C_UBIGINT
    default: return 8;                          // SQL_C_DOUBLE
    }
}

// The host double of a fetched non-NULL value; `fetched` and `value` may be
// the same place.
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
    default:
        if (fetched != value) std::memcpy(value, fetched, sizeof v);
        return;
    }
    std::memcpy(value, &v, sizeof v);
}

// A host double into the fetched form, for a driver that takes the bound
// row back (an update by set position); false when the fetched form cannot
// hold it (a fraction or out of range for a BIGINT, other than 0 or 1 for
// a BIT).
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
