// DRAVELLO's work folder, where a loader keeps its local files when the
// user names no folder of its own.
#pragma once
#include <cstdint>
#include <string>

#include "host/dravello.h"

inline constexpr int32_t WORK_DIR_BYTES = 260;

// The folder's path, in the session encoding, through a WORK_DIR_BYTES
// buffer from the pool: 0, X_ENOMEM, or the work-folder service's status.
int32_t loader_work_dir(dbms_vector* vector, host_pool* pool, std::string* dir);
