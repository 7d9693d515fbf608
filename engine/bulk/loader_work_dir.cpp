/*
 * Asks the engine slot for the loader work directory, using a temporary zeroed pool buffer that is
 * freed after the call.
 */
#include "engine/bulk/loader_work_dir.h"

#include <algorithm>
#include <cstring>

#include "host/host_objects.h"
#include "host/status_codes.h"

namespace {
using work_dir_fn = int32_t (*)(dbms_vector* vector, char* buffer, int32_t size, int32_t* length);
}

int32_t loader_work_dir(dbms_vector* vector, host_pool* pool, std::string* dir) {
    auto* buffer = static_cast<char*>(pool_alloc(pool, WORK_DIR_BYTES, POOL_ZERO));
    if (!buffer) return X_ENOMEM;
    int32_t length = 0;
    const int32_t rc = vector->op<work_dir_fn>(SLOT_ENG_WORK_DIR)(vector, buffer, WORK_DIR_BYTES, &length);
    // The reported length is clamped to the buffer, so a bad length cannot read past it.
    if (rc == 0) dir->assign(buffer, static_cast<size_t>(std::clamp<int32_t>(length, 0, WORK_DIR_BYTES)));
    pool_free(pool, buffer, WORK_DIR_BYTES);
    return rc;
}
