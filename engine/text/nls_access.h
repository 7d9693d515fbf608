// The toolkit's NLS service and its number service as the text library
// reaches them; null when the module has no toolkit or the toolkit lacks them.
#pragma once
#include "host/host_toolkit.h"
#include "host/module_globals.h"

inline host_nls_service* toolkit_nls() {
    host_toolkit* tk = module_state().toolkit;
    return tk ? tk->ops->nls_service(tk) : nullptr;
}

inline host_number_service* toolkit_number_service() {
    host_nls_service* nls = toolkit_nls();
    return nls ? nls->ops->number_service(nls) : nullptr;
}
