// The kinds of values the matrix tells apart and the data sources it
// writes them with: a kind decides how a value is derived, written,
// compared and what the host may hold of it.
#pragma once
#include <string>

#include "tests/support/test_dsn.h"

namespace matrix {

enum class kind { boolean, integer, exact, floating, date, datetime, time, text, binary, uuid };

// The SQL dialect of a data source (both psqlODBC drivers reach one server).
enum class dbms { sqlite, postgresql, mariadb };

dbms dbms_of(const testenv::dsn_info& d);
const char* kind_name(kind k);
bool is_number(kind k);  // boolean, integer, exact, floating

}  // namespace matrix
