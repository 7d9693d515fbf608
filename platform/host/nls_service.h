// The toolkit's NLS service: standard transcoders for the session encoding,
// the output-size query and the number service.
#pragma once
#include "host/host_nls.h"

namespace standin::detail {

// The service, or null when the test fault "toolkit_nls" is set.
host_nls_service* nls_service_object();
// Frees the standard transcoders (made on first use for the session encoding).
void nls_stop();

}  // namespace standin::detail
