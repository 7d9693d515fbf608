// The part of a host WHERE expression that the driver writes for the data
// source (see where_passdown.cpp).
#pragma once
#include <string>

#include "host/passdown.h"
#include "platform/dravello/where_ast.h"

namespace where {

struct passdown_result {
    std::string sql;     // empty: nothing goes down
    bool exact = false;  // the data source alone selects exactly the host's rows
};

// e has its NOTs on its leaves. backslash_safe: the data source reads a
// backslash in a literal as itself.
passdown_result pass_down(passdown_request* request, dravello_caller* caller, const expr& e, bool backslash_safe);

}  // namespace where
