// The function pass-down map of a connection (func_map_record.h): which
// host functions DRAVELLO may pass down as SQL, and how each is written.
// The connect builds it once, after the DBMS is identified; the disconnect
// frees it.
//
// read_sql_functions(conn, &answer): asks DRAVELLO (slot 269) how the
// library's SQL_FUNCTIONS option reads, with the engine name "SQLSRV" and
// the option's entry. The answer keeps DRAVELLO's status (also returned;
// X_ENOSUP when the slot is empty), the kind and the libref and member of an
// external list. A nonzero status is not an error of the connect: the map
// then has the built-in rows only.
//
// build_func_map(conn, info, answer): builds the map into conn->func_map
// from the capability record of the connection and the answer:
//   mode          built-in (nonzero status or another kind), ALL, or an
//                 external list that replaces the built-in rows or is
//                 appended behind them;
//   external      DRAVELLO's list open (slot 266) before the map exists,
//                 its read (slot 267) into the map's rows;
//   built-in rows those of the fixed table whose SQLGetInfo masks the
//                 driver reports (for PostgreSQL, numeric functions 0 and
//                 time-date functions 1 are first taken as 0x8FF6F and
//                 0x1F6F, written into the shared record);
//   header        map flags and capability bits by the DBMS type word,
//                 function limit 255.
// The map is one block of the connection's pool (flags 6) with room for
// its rows and one more. 0, or the status of the failed step: X_ENOMEM,
// the list's open or read, HOST_EBADARG for a malformed call, X_ENOSUP when
// DRAVELLO has no list services. A failed build leaves no map: whatever it
// allocated is freed and conn->func_map is null. A map the block still
// holds from an earlier connect is freed first.
//
// free_func_map(conn): frees the map (size -1, flags 4) and clears the
// pointer; nothing when there is none.
#pragma once
#include <cstdint>

#include "records/driver_records.h"
#include "host/dravello_callbacks.h"

struct sql_functions_answer {
    int32_t status;  // DRAVELLO's; nonzero: built-in rows only
    int32_t kind;    // SQLFN_*
    char libref[FNLIST_LIBREF_MAX + 1];
    char member[FNLIST_MEMBER_MAX + 1];
};

int32_t read_sql_functions(conn_block* conn, sql_functions_answer* answer);
int32_t build_func_map(conn_block* conn, dbms_info* info, const sql_functions_answer* answer);
void free_func_map(conn_block* conn);
