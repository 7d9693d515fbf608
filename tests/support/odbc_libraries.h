// Keeps the ODBC installer library mapped for the life of the test program.
//
// The SQLite driver brings in libodbcinst, which caches the ini files in its
// statics; when the driver manager unloads the driver, that cache becomes
// unreachable and LeakSanitizer reports it at exit, with stacks into a
// library that is no longer mapped (so no suppression can name it). Keeping
// the library mapped keeps the cache reachable.
#pragma once

namespace testenv {
void keep_odbc_installer_loaded();
// The driver manager turns the wide calls made to an ANSI driver into the
// character set of the process's locale: a UTF-8 one keeps every character.
void use_utf8_process_locale();
}
