// Start and stop of the engine's statement worker thread: the
// stmt_worker_record with its six events, the thread that runs vallomir's
// worker routine, and its place in the engine_ctx.
#pragma once
#include <cstdint>

#include "host/dravello.h"

// 0 with the worker installed in the engine_ctx; 1016 when its memory, one
// of its events or its thread cannot be had; -1 when vallomir hands out no
// worker routine. A worker that did not start is not installed and leaves
// nothing behind.
int32_t stmt_worker_start(dbms_vector* vector);

// Posts the stop, waits until the thread has ended (a running statement is
// finished, not cancelled), releases the events, the thread and the record,
// and leaves the engine without a worker.
void stmt_worker_stop(dbms_vector* vector);
