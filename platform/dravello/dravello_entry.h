// DRAVELLO's entry: fills its services and defaults into an engine's
// dbms_vector before the driver stores its own operations.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t dravello_entry(dbms_vector* vector, int32_t arg);
