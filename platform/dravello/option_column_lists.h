// The per-column list of an option given as (column=value ...): the text
// inside one optional pair of parentheses is a run of column=value pairs
// (values bare or quoted, as in option text), kept in the order written.
#pragma once
#include <cstdint>

#include "host/option_lists.h"

// Builds the list of value from text, its nodes from pool. 0, X_ENOMEM, or
// OPT_BADVALUE when the text is not such a run of pairs.
int32_t build_column_list(optvalue* value, host_pool* pool, const char* text, int32_t length);
