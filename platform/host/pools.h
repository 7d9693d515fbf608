// Pools of the stand-in host, as the toolkit and the other families reach
// them.
#pragma once
#include "host/host_objects.h"

namespace standin::detail {

// Counts one allocation (a block from a host or toolkit pool, or a pool
// creation) and answers false when the injected failure falls on it.
bool allocation_permitted();

// A toolkit pool (the toolkit's create_pool); null when the injected failure
// falls on its creation.
toolkit_pool* toolkit_pool_new(const char* name);

}  // namespace standin::detail
