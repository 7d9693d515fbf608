// Driver operations not built yet: each answers X_ENOSUP.
#include "engine/core/pending_operations.h"

#include "host/status_codes.h"

