// One committed state of the table for every partition of a threaded read.
// Each partition's SELECT would otherwise read the table as it stands when
// that SELECT starts: a change committed between two of them shows in some
// partitions and not in others, and a row whose partition column changes is
// read twice or not at all. On PostgreSQL the library's connection holds a
// transaction at REPEATABLE READ (SERIALIZABLE when the read asks for it)
// for the whole read and exports its snapshot; each thread's own connection
// takes that snapshot at the start of its transaction, and on a shared
// connection every partition reads in the one transaction. Other data
// sources share no snapshot: their partitions read as before.
#pragma once
#include <cstdint>

struct stmt_ctx;
struct dbconstr;
struct yot_info;
struct diag_record;

// At the read's set-up, after the untraced calls are in the record. Work
// pending on a connection without autocommit is committed first, as an
// update open does before it sets its level. 0, the failed commit's
// status, or the refusal of the partitioning (the substitution text says
// why) when the partitions cannot share one state: the host then reads
// the table unthreaded.
int32_t yot_snapshot_begin(stmt_ctx* ctx, dbconstr* record, yot_info* info);
// At the read's end: the library connection's transaction ended and its
// autocommit and isolation level as they were.
void yot_snapshot_end(stmt_ctx* ctx, dbconstr* record, yot_info* info);

// A thread's own connection, just connected: autocommit off and the
// snapshot's level. 0 or the ODBC return code of the failed call.
int32_t yot_snapshot_connect(void* hdbc, const yot_info* info, diag_record* diag);
// A thread's statement, before its SELECT: the snapshot taken. 0 or the
// ODBC return code of the failed call.
int32_t yot_snapshot_take(void* hstmt, const yot_info* info, diag_record* diag);
