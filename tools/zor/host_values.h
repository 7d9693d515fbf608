// The text of one host value as zor prints it: numbers in their shortest
// exact form, dates, times and datetimes in ISO 8601, character values
// without their trailing blanks, binary values in hexadecimal, missing
// values empty.
#pragma once
#include <string>

#include "host/dravello.h"

// The value of column c in the host row.
std::string host_value_text(const table_column& c, const void* row);

// "numeric", "char" or "varchar".
const char* host_kind_name(const table_column& c);
// "DATETIME23.3", "$10.", "" (none).
std::string format_text(const table_column& c);
