// Driver operations not built yet: each answers X_ENOSUP.
#include "engine/core/pending_operations.h"

#include "host/status_codes.h"

int32_t dudxset() { return X_ENOSUP; }
int32_t duqidx() { return X_ENOSUP; }
int32_t dufmidx() { return X_ENOSUP; }
int32_t duqmem() { return X_ENOSUP; }
int32_t duodbccat() { return X_ENOSUP; }
int32_t dugtkey() { return X_ENOSUP; }
