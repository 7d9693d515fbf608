// zor read --where: the host WHERE expression of a read.
#pragma once
#include <string>
#include <vector>

struct read_request;

// Takes "--where EXPR" at args[*i] into where (advancing *i past the
// expression); false when args[*i] is not --where. An option without its
// expression leaves where empty with bad set.
struct read_where {
    std::string text;
    bool given = false;
    bool bad = false;
};
bool take_where_option(const std::vector<std::string>& args, size_t* i, read_where* where);
// The line that says why a --where taken with bad set is wrong; empty when
// its expression is missing (the command line's shape says so).
std::string where_fault(const read_where& where);
// The expression into the request (nothing when none was given).
void apply_where(const read_where& where, read_request* request);
