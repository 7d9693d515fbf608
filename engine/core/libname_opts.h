// The driver's LIBNAME option table (79 entries): its build, the parse and
// validation operation DRAVELLO calls per option (slot 517) and the
// defaulting of the options not given (slot 575).
#pragma once
#include <cstdint>

#include "host/option_records.h"
#include "engine/core/option_rows.h"
#include "host/dravello.h"

// The rows the table is built from, in entry order.
const option_row* libname_rows();

// Builds the table into the pair from the pair's pool. 0 or X_ENOMEM.
int32_t build_libname_opts(optpair* pair);

int32_t dulibpar(option_parse_request* request, optpair* pair, dbms_vector* vector);
int32_t dulibdflt(optpair* pair);
