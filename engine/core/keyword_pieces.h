// The SQL keyword pieces of the engine_ctx, transcoded once at engine start
// from the encoding of the driver's built-in texts into the DBMS encoding.
#pragma once
#include <cstdint>

#include "host/dravello.h"

// Transcodes the 38 pieces into the engine_ctx of slot 1, in the order the
// record gives (the "#" piece thirteenth). A piece that cannot be transcoded
// stands as its source text when the host's locale lets it; otherwise, and
// whenever the transcoding runs out of memory, the build stops with
// DBU_NOTRANSCODE (the pieces done so far stay). 0 otherwise.
int32_t build_keyword_pieces(dbms_vector* vector);
