// Two questions put to a Microsoft SQL Server data source on the
// connection's utility statement, untraced and without diagnostics; under
// the ODBC call trace they print step lines of their own.
#pragma once
#include <sql.h>

#include <cstdint>

#include "host/option_records.h"

// Slot 45: "SELECT schema_name()" into LIBNAME entry 28 (the default schema):
// its present and default marks set, its value's text a copy of the name
// from the pool (at most 127 bytes). An empty or NULL name stores nothing.
// Answers the code of the last ODBC step that ran (execute, bind or fetch),
// or X_ENOMEM.
int32_t du_gtsch(SQLHSTMT hstmt, optpair* libname_opts, host_pool* pool);

// Slot 46: "SELECT SERVERPROPERTY('EngineEdition')"; edition 6 (Azure
// Synapse Analytics) sets 0x100000 in *dbms_type (when given). Answers the
// code of the failed execute or fetch, else that of the closing cursor close.
int32_t du_gssv(SQLHSTMT hstmt, uint32_t* dbms_type);
