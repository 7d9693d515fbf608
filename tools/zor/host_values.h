// The text of one host value as zor prints it: numbers in their shortest
// exact form, dates, times and datetimes in ISO 8601, character values
// without their trailing blanks, binary values in hexadecimal, missing
// values empty.
#pragma once
#include <string>
#include <string_view>

#include "host/dravello.h"

// The value of column c in the host row.
std::string host_value_text(const table_column& c, const void* row);

// The bytes of a binary value written as host_value_text prints one: two
// hex digits a byte, either case; false for any other text.
bool host_binary_from_hex(std::string_view text, std::string* bytes);

// True when the value is missing: a missing number, date or time, or a
// varying value without text. A fixed-width character value cannot be told
// missing from empty: the host holds both as blanks.
bool host_value_missing(const table_column& c, const void* row);
// How the aligned table shows a missing value.
inline constexpr char MISSING_SHOWN[] = "(null)";

// "numeric", "char" or "varchar".
const char* host_kind_name(const table_column& c);
// "DATETIME23.3", "$10.", "" (none).
std::string format_text(const table_column& c);
