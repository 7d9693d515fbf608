// What the parts of the external-table loader share: the call's records,
// the loader state, statement text pieces and the report of failures.
#pragma once
#include <cstdint>
#include <string>

#include "engine/bulk/external_load.h"
#include "engine/core/settings_call.h"

struct load_call : settings_call {
    explicit load_call(stmt_ctx* c);
    netezza_state* nz() const { return state ? state->netezza : nullptr; }
    host_pool* pool() const;
    void* general_hstmt() const;
    std::string member() const;  // the table member name
    sql_writer writer() const;
    int32_t sql_reset() const;
    // INSERT INTO <target> SELECT * FROM EXT_<member> into the open's SQL buffer.
    int32_t build_insert() const;
    // DROP TABLE EXT_<member>.
    int32_t build_drop() const;
    // The external table's name as the identifier writer puts it.
    int32_t put_external_name() const;
    // Runs the open's SQL text on the general statement handle.
    int32_t exec_sql(diag_record* d) const;
    // The ODBC failure of `d` as a status: DRAVELLO's, or `status` with the message.
    int32_t odbc_failure(const diag_record& d, int32_t status);
    // A pipe call's error number as an error status with the call and number as text.
    int32_t pipe_failure(const char* call, int32_t error) const;
};

// Writes the buffered text out: 0, or the status of the failed write.
int32_t ext_flush(load_call& c);
// Ends a load whose start failed or whose end is under way: the worker's
// request cancelled or awaited, its event cleared, the pipe or file closed,
// the external table dropped; the records freed. Never fails; *first keeps
// the first failure it met when it was 0.
void ext_release(load_call& c, bool drop_table, int32_t* first);
