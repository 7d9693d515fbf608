// The engine driver's registration entry and shutdown.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t register_engine(void* unused, engine_load_request* request);
int32_t dushutdown(dbms_vector* vector);
