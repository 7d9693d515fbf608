// A driver that describes a column named with a period by what follows it
// ("a.b" as b): the whole names, from what the statement itself names (the
// label of a column it selects by name) or from the catalog of the
// column's table (a SELECT *, whose labels are cut too).
#pragma once
#include <sql.h>

#include <string>
#include <vector>

struct conn_block;
struct describe_calls;

// One entry per described name: the whole name, or empty where the
// described one stands. dbc may be null (no catalog to ask).
std::vector<std::string> whole_column_names(const describe_calls& calls, conn_block* conn, SQLHDBC dbc, SQLHSTMT stmt,
                                            const std::vector<std::string>& described);
