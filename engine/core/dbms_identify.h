// DBMS identification: what the data source behind a connection and its
// ODBC driver are and what they can do, as one capability record shared by
// every connection to the same source (dbms_cache.h).
//
// get_dbms_info(conn) → the record, or null on failure. Called by the
// connect once the main connection is made. It needs:
//   conn->pdbconstr        the dbconstr, with hdbc connected and, for the
//                          type table and the engine-edition query,
//                          hstmt_util allocated (the connect opens the
//                          utility connection first; without a utility
//                          statement the record has an empty type table
//                          and is not kept for later connections);
//   conn->vector           the engine: its engine_ctx (slot 1) and pool (slot 203);
//   conn->error            where the diagnostics of a failure are left.
// A new record is stored in dbconstr->dbms_info; a cached one is only
// returned (the caller stores it). On failure the error block holds the
// diagnostic text, the native error and SQLSTATE, and kind 5; or X_ENOMEM
// in its native error when no record could be allocated.
#pragma once
#include "engine/core/dbms_cache.h"

dbms_info* get_dbms_info(conn_block* conn);
