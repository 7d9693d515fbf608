// The static block that vallomir registers with the host.
#pragma once
#include "odbclayer/odbc_vector.h"

extern const odbc_vector k_odbc_vector;

int64_t forward_interface_call(int64_t a, int64_t b, int64_t c, int64_t d);
