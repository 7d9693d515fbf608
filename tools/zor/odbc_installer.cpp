// The SQLite ODBC driver brings in the ODBC installer library, which caches
// the ini files in its statics; when the driver manager unloads the driver,
// that cache would go with the library and be lost. zor keeps the library
// loaded for its whole run, so the cache stays reachable and is freed with
// the process.
#include <dlfcn.h>

#include "tools/zor/zor_commands.h"

void zor_keep_odbc_installer_loaded() {
    static void* const handle = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    (void)handle;
}
