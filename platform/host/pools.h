// Pools of the stand-in host, as the toolkit and the other families reach
// them.
#pragma once
#include "host/host_objects.h"
#include "platform/host/thread_state.h"

namespace standin::detail {

// A toolkit pool (the toolkit's create_pool); null when the injected failure
// falls on its creation.
toolkit_pool* toolkit_pool_new(const char* name);

}  // namespace standin::detail
