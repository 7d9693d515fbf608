// Timestamp types that take fraction digits after their name although the
// driver's type list gives them no creation parameters (and a maximum
// scale of 0). Nothing the driver reports tells them apart from a type
// that holds no fractions, so they are known by the driver's file name.
// MariaDB Connector/ODBC lists DATETIME so; its second timestamp row,
// TIMESTAMP(scale), holds only 1970 to 2038.
#pragma once
#include <cstdint>

struct dbms_info;
struct dbms_type_entry;

// The fraction digits a host datetime carries: its microseconds.
inline constexpr int32_t HOST_DATETIME_DIGITS = 6;

// The fraction digits the named type of the connection's driver takes as
// "NAME(n)", or 0 when it is not known to take any.
int32_t unlisted_fraction_digits(const dbms_info* info, const char* type_name);

// The fraction digits a created column of the timestamp type holds: those
// it is created with above, else its maximum scale as the driver reports
// it.
int32_t timestamp_digits_held(const dbms_type_entry& type, const dbms_info* info);
