// The ODBC SQL type codes the driver chooses and writes by.
#pragma once
#include <cstdint>

namespace sqlt {
inline constexpr int16_t BIT = -7, TINYINT = -6, BIGINT = -5, LONGVARBINARY = -4, VARBINARY = -3, BINARY = -2,
                         LONGVARCHAR = -1, CHAR = 1, NUMERIC = 2, DECIMAL = 3, INTEGER = 4, SMALLINT = 5, FLOAT = 6,
                         REAL = 7, DOUBLE = 8, VARCHAR = 12, DATE = 91, TIME = 92, TIMESTAMP = 93, WCHAR = -8,
                         WVARCHAR = -9, WLONGVARCHAR = -10;
}
