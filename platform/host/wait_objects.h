// The toolkit's wait objects: a timed wait on events the toolkit made.
#pragma once
#include "host/host_wait_object.h"

namespace standin::detail {

// The object for a list of events, and the default one; null when the test
// faults "toolkit_wait_object" and "toolkit_default_wait" are set.
host_wait_object* wait_object_for(int32_t count, host_event* const* events);
host_wait_object* default_wait_object();

}  // namespace standin::detail
