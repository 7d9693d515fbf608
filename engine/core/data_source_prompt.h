// The data-source prompt of a library's connect: a dialog, shown through
// DRAVELLO's prompt services, in which the user chooses an ODBC data source
// (a sorted list of the data sources the driver manager knows) and types a
// user name and a password. The answers go into the library's LIBNAME
// options DB, UID and PWD, from which the connect then builds its
// connection.
//
// prompt_data_source(conn) → 0 when the user confirmed and the answers were
// stored; DBU_PROMPT_CANCELLED when the user cancelled (the options are left
// as they were); X_ENOMEM; or the nonzero status of a DRAVELLO prompt
// service (X_ENOSUP when DRAVELLO has none). Everything it allocates from
// the connection's pool is freed on every return; the listing uses an ODBC
// environment of its own.
#pragma once
#include <cstdint>

#include "host/dravello.h"

int32_t prompt_data_source(conn_block* conn);
