// Connecting and disconnecting a library (slots 521 and 522) and the
// utility connection that the side work of a library runs on.
//
// duconnect(conn): builds the dbconstr into conn->pdbconstr, makes the ODBC
// connection from the LIBNAME options (SQLConnect, or SQLDriverConnect with
// a connection string), opens the utility connection and statements,
// identifies the DBMS, builds the function pass-down map, checks the
// options against what the DBMS can do, settles autocommit and puts the
// record into DRAVELLO's connection table. 0, or the status of the failure
// with its substitution texts set and the ODBC diagnostics in conn->error.
// A failure leaves no ODBC connection, no dbconstr and no environment this
// call made: DRAVELLO does not disconnect a library whose connect failed.
//
// Nothing the connect shows (traces, error block, messages) holds a
// password: the completed connection string is shown masked.
//
// dudisconnect(conn): commits an open transaction, frees the utility
// statements and connection, disconnects, frees the environment when DRAVELLO
// counts this as the engine's last connection, and frees the dbconstr and the
// map. 0; DBU_DISCONNECT (or DRAVELLO's answer) when the disconnect, the
// environment's free or the commit failed; the records are freed in every case.
//
// open_utility_connection(conn, login, diag): hdbc_util, hstmt_util,
// hstmt_main as the unique-connection word asks; the ODBC code of its last
// call. A second connection logs in with login, the text that made the main
// connection (null when SQLConnect made it: the same user, password and
// data source then).
// free_utility_statements(conn, diag): drops them again. 0.
//
// build_dsn_connect_string(conn, buffer, size): the data-source-only
// connection string, DSN, UID, PWD and the application name, each value
// under the brace rule, into buffer (CONN_TEXT_MAX + 1 bytes).
#pragma once
#include <cstdint>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "odbclayer/odbc_vector.h"

int32_t duconnect(conn_block* conn);
int32_t dudisconnect(conn_block* conn);
int32_t open_utility_connection(conn_block* conn, const char* login, diag_record* diag);
int32_t free_utility_statements(conn_block* conn, diag_record* diag);
void build_dsn_connect_string(conn_block* conn, char* buffer, int32_t size);

// ---- shared by the connect's files ----------------------------------------

// Copies the DBMS-encoded text of a present entry into a slot of the
// dbconstr (from the connection's pool). 0 or X_ENOMEM; nothing when the
// entry is absent.
int32_t conn_slot_copy(conn_block* conn, counted_text* slot, const optentry* entry);
int32_t conn_slot_set(conn_block* conn, counted_text* slot, const char* text, int32_t length);
// Frees the ten text slots of the record.
void conn_slots_free(conn_block* conn, dbconstr* record);
// Stores text as the entry's value, marked present and defaulted: the
// first copy, and the second when both. 0 or X_ENOMEM.
int32_t conn_option_store(optpair* pair, optentry* entry, const char* text, int32_t length, bool both);
// The entries of the LIBNAME pair (null when absent).
optentry* conn_driver_entry(conn_block* conn, int entry);
optentry* conn_dravello_entry(conn_block* conn, int entry);
bool conn_entry_is(const optentry* entry, const char* word);
bool conn_entry_present(const optentry* entry);

