#include <cstdint>

#include "host/status_codes.h"
#include "platform/dravello/write_road.h"

// The host's table-creation options are not among the stand-in's data-set
// options, so no position has text to add.
int32_t eng_append_create_opts(stmt_ctx* /*ctx*/, sql_buffer* /*buf*/, int32_t /*position*/) { return 0; }

// This host's engine does not forgive a failed flush of an output's pending
// rows: the status stands and the output stops.
int32_t eng_error_hook(stmt_ctx* ctx, int32_t* status) { return ctx && status ? 0 : HOST_EBADARG; }
