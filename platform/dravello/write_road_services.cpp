#include <cstdint>

#include "platform/dravello/write_road.h"

// The host's table-creation options are not among the stand-in's data-set
// options, so no position has text to add.
int32_t eng_append_create_opts(stmt_ctx* /*ctx*/, sql_buffer* /*buf*/, int32_t /*position*/) { return 0; }
