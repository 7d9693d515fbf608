// Engine start and stop: the engine_ctx that hangs in slot 1 of the vector.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t duinit(dbms_vector* vector);  // slot 519: 0, or 1016 when the engine_ctx cannot be allocated
int32_t duterm(dbms_vector* vector);  // slot 520: 0
