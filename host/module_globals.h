// What a module keeps of its load: the host_vector, the module cookie and the
// toolkit. Written once by mcn_main, only read afterwards. Each library
// defines its own copy.
#pragma once
#include "host/host_toolkit.h"
#include "host/host_vector.h"

struct module_globals {
    const host_vector* host;
    void* cookie;
    host_toolkit* toolkit;
};

const module_globals& module_state();
inline const host_vector* module_host() { return module_state().host; }
