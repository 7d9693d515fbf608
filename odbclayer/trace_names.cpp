// The names the trace gives return codes, SQL data types and C data types.
// A code outside a table gets the table's fall-through text; none fails.
#include "odbclayer/name_table.h"
#include "odbclayer/trace_frame.h"

namespace {

// Seven return codes. Here 99 is SQL_NEED_DATA, while 99 in the type tables is a default type,
// because each table is searched on its own.
constexpr code_name k_return_codes[] = {
    {0, "SQL_SUCCESS"},    {1, "SQL_SUCCESS_WITH_INFO"}, {2, "SQL_STILL_EXECUTING"}, {99, "SQL_NEED_DATA"},
    {100, "SQL_NO_DATA_FOUND"}, {-1, "SQL_ERROR"},        {-2, "SQL_INVALID_HANDLE"},
};

// SQL data types, ascending from -10 to 113; both the older date and time codes 9 to 11 and the
// newer 91 to 93 are named.
constexpr code_name k_sql_types[] = {
    {-10, "SQL_WLONGVARCHAR"},
    {-9, "SQL_WVARCHAR"},
    {-8, "SQL_WCHAR"},
    {-7, "SQL_BIT"},
    {-6, "SQL_TINYINT"},
    {-5, "SQL_BIGINT"},
    {-4, "SQL_LONGVARBINARY"},
    {-3, "SQL_VARBINARY"},
    {-2, "SQL_BINARY"},
    {-1, "SQL_LONGVARCHAR"},
    {1, "SQL_CHAR"},
    {2, "SQL_NUMERIC"},
    {3, "SQL_DECIMAL"},
    {4, "SQL_INTEGER"},
    {5, "SQL_SMALLINT"},
    {6, "SQL_FLOAT"},
    {7, "SQL_REAL"},
    {8, "SQL_DOUBLE"},
    {9, "SQL_DATE"},
    {10, "SQL_TIME"},
    {11, "SQL_TIMESTAMP"},
    {12, "SQL_VARCHAR"},
    {91, "SQL_TYPE_DATE"},
    {92, "SQL_TYPE_TIME"},
    {93, "SQL_TYPE_TIMESTAMP"},
    {99, "SQL_DEFAULT"},
    {101, "SQL_INTERVAL_YEAR"},
    {102, "SQL_INTERVAL_MONTH"},
    {103, "SQL_INTERVAL_DAY"},
    {104, "SQL_INTERVAL_HOUR"},
    {105, "SQL_INTERVAL_MINUTE"},
    {106, "SQL_INTERVAL_SECOND"},
    {107, "SQL_INTERVAL_YEAR_TO_MONTH"},
    {108, "SQL_INTERVAL_DAY_TO_HOUR"},
    {109, "SQL_INTERVAL_DAY_TO_MINUTE"},
    {110, "SQL_INTERVAL_DAY_TO_SECOND"},
    {111, "SQL_INTERVAL_HOUR_TO_MINUTE"},
    {112, "SQL_INTERVAL_HOUR_TO_SECOND"},
    {113, "SQL_INTERVAL_MINUTE_TO_SECOND"},
};
// Fails the build if an entry is added or dropped without this count of 39 being updated.
static_assert(std::size(k_sql_types) == 39);

// C data types, also ascending. Codes such as -5 or 3 appear only in the SQL type table, so here
// they get the C table's fall-through.
constexpr code_name k_c_types[] = {
    {-28, "SQL_C_UTINYINT"},
    {-27, "SQL_C_UBIGINT"},
    {-26, "SQL_C_STINYINT"},
    {-25, "SQL_C_SBIGINT"},
    {-18, "SQL_C_ULONG"},
    {-17, "SQL_C_USHORT"},
    {-16, "SQL_C_SLONG"},
    {-15, "SQL_C_SSHORT"},
    {-11, "SQL_C_GUID"},
    {-8, "SQL_C_WCHAR"},
    {-7, "SQL_C_BIT"},
    {-6, "SQL_C_TINYINT"},
    {-2, "SQL_C_BINARY"},
    {1, "SQL_C_CHAR"},
    {2, "SQL_C_NUMERIC"},
    {4, "SQL_C_LONG"},
    {5, "SQL_C_SHORT"},
    {7, "SQL_C_FLOAT"},
    {8, "SQL_C_DOUBLE"},
    {9, "SQL_C_DATE"},
    {10, "SQL_C_TIME"},
    {11, "SQL_C_TIMESTAMP"},
    {91, "SQL_C_TYPE_DATE"},
    {92, "SQL_C_TYPE_TIME"},
    {93, "SQL_C_TYPE_TIMESTAMP"},
    {99, "SQL_C_DEFAULT"},
    {101, "SQL_C_INTERVAL_YEAR"},
    {102, "SQL_C_INTERVAL_MONTH"},
    {103, "SQL_C_INTERVAL_DAY"},
    {104, "SQL_C_INTERVAL_HOUR"},
    {105, "SQL_C_INTERVAL_MINUTE"},
    {106, "SQL_C_INTERVAL_SECOND"},
    {107, "SQL_C_INTERVAL_YEAR_TO_MONTH"},
    {108, "SQL_C_INTERVAL_DAY_TO_HOUR"},
    {109, "SQL_C_INTERVAL_DAY_TO_MINUTE"},
    {110, "SQL_C_INTERVAL_DAY_TO_SECOND"},
    {111, "SQL_C_INTERVAL_HOUR_TO_MINUTE"},
    {112, "SQL_C_INTERVAL_HOUR_TO_SECOND"},
    {113, "SQL_C_INTERVAL_MINUTE_TO_SECOND"},
};

}  // namespace

// Each lookup returns a fixed text and never fails: a code in the table gets its name, and any
// other code gets the quoted fall-through.
const char* sql_rc_name(int32_t rc) { return name_of(k_return_codes, rc, "UNKNOWN SQL RETURN CODE!"); }
const char* sql_type_name(int32_t sql_type) { return name_of(k_sql_types, sql_type, "UNKNOWN SQL TYPE!"); }
// Example: sql_type_name(4) gives SQL_INTEGER, while sql_c_type_name(3) gives UNKNOWN C TYPE!
// because 3 is missing from the C table.
const char* sql_c_type_name(int32_t c_type) { return name_of(k_c_types, c_type, "UNKNOWN C TYPE!"); }
