// The driver's data-set option table (61 entries): its build, the parse and
// validation operation DRAVELLO calls per option (slot 518) and the
// defaulting of the options not given (slot 576).
#pragma once
#include <cstdint>

#include "host/option_records.h"
#include "engine/core/option_rows.h"
#include "host/dravello.h"

// The rows the table is built from, in entry order; each names the LIBNAME
// entry of the same option, or -1.
const option_row* dataset_rows();

// Builds the table into the pair from the pair's pool. 0 or X_ENOMEM.
int32_t build_dataset_opts(optpair* pair);

int32_t dudspar(option_parse_request* request, optpair* pair, dbms_vector* vector);
int32_t dudsdflt(optpair* pair);
