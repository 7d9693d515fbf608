#pragma once
#include <cstdint>

#include "host/status_codes.h"

// (&number) → 0: a number unique for the load, integral.
int32_t eng_unique_number(double* out);
