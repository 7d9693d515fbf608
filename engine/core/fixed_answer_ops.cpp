// Operations that always give the same answer.
#include "engine/core/fixed_answer_ops.h"

#include "host/status_codes.h"

int32_t dunoop() { return 0; }
int32_t duenosup() { return X_ENOSUP; }
int32_t duwhrnone() { return DECLINED; }
