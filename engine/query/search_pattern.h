// Names the driver itself hands to a pattern argument of a catalog call
// (a schema of the table list, the schema and name of a procedure): every
// "_" and "%" is escaped with the data source's search-pattern escape, so
// the name matches only itself.
#pragma once
#include <cstdint>
#include <string>

struct conn_block;

// The escape character text of the data source (SQLGetInfo
// SQL_SEARCH_PATTERN_ESCAPE); empty when it has none or the call fails.
std::string search_pattern_escape(conn_block* conn);

// The name with each "_", "%" and escape character preceded by the escape;
// unchanged when the escape is empty.
std::string escape_search_pattern(const char* name, int32_t length, const std::string& escape);
