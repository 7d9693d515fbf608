// The length word that tells SQLSetPos(SQL_UPDATE) to leave a bound column
// alone. ODBC asks every driver to honour it; not all do (driver_facts.h).
#pragma once

inline constexpr long long COLUMN_IGNORE = -6;  // SQL_COLUMN_IGNORE
