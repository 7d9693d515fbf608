#include "tests/support/odbc_libraries.h"

#include <dlfcn.h>

namespace testenv {

void keep_odbc_installer_loaded() {
    static void* const handle = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    (void)handle;
}

}  // namespace testenv
