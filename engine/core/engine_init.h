// Engine start and stop: the engine's identity and limits in the vector,
// DRAVELLO's set-up steps, and the engine_ctx that hangs in slot 1 with its
// transcoders, keyword pieces, format handles and statement worker.
#pragma once
#include <cstdint>

#include "host/dravello.h"

// Slot 519. 0; 1016 when the engine_ctx cannot be allocated; X_ENOMEM for
// the UTF-16 buffer; DBU_NOTRANSCODE for a keyword piece; DRAVELLO's or the
// host's status for a failed set-up step or format look-up. A failed start
// releases everything it made, the engine_ctx included, and leaves slot 1
// empty. A worker that cannot be started leaves the engine without one.
int32_t duinit(dbms_vector* vector);

// Slot 520: stops the worker, unloads vallomir, releases the transcoders,
// the NLS handle and the buffers, and frees the engine_ctx. 0.
int32_t duterm(dbms_vector* vector);
