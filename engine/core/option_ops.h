// The driver's option operations that DRAVELLO calls through the vector:
// parse and validate one LIBNAME or data-set option, and fill in the
// defaults of the options not given.
#pragma once
#include <cstdint>

#include "host/option_records.h"
#include "host/dravello.h"

int32_t dulibpar(option_parse_request* request, optpair* pair, dbms_vector* vector);  // slot 517
int32_t dudspar(option_parse_request* request, optpair* pair, dbms_vector* vector);   // slot 518
int32_t dulibdflt(optpair* pair);                                                      // slot 575
int32_t dudsdflt(optpair* pair);                                                       // slot 576
