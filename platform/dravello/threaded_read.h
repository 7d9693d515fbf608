// The host's threaded read (engine_interface_ops::threaded_read).
#pragma once
#include <cstdint>

#include "host/threaded_read.h"

// Takes the dispatch vector, connection block and request, fills the result, and returns an int32
// status.
int32_t threaded_read(dbms_vector* vector, conn_block* library, const threaded_read_request* request,
                      threaded_read_result* result);
