/*
 * Pins libodbcinst with RTLD_NODELETE through a handle opened only once, and switches to C.UTF-8
 * when the environment's locale cannot be set or is not UTF-8.
 */
#include "tests/support/odbc_libraries.h"

#include <dlfcn.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace testenv {

void keep_odbc_installer_loaded() {
    static void* const handle = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    (void)handle;
}

void use_utf8_process_locale() {
    const char* set = std::setlocale(LC_ALL, "");
    if (!set || std::strstr(nl_langinfo(CODESET), "UTF-8") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace testenv
