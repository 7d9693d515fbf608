// What a bulk loader's failure on the first row of a load is about: its
// start (the storage sign-in, the external table, the pipe, the bulk-copy
// set-up), which names no row, or the row itself.
#pragma once
#include <cstdint>

// True when the status is one a loader answers for its start.
bool load_start_failure(int32_t status);
