// Threads of the stand-in host, for the toolkit.
#pragma once
#include "host/host_objects.h"

namespace standin::detail {

// Starts a thread that holds the routine until the start event is posted
// and posts the end event when the routine returns; null on bad parameters.
host_thread* thread_new(const host_thread_params* params);
int64_t threads_live();

}  // namespace standin::detail
