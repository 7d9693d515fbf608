// What the describe operations share for one call: the records of the
// open (through settings_call), the trace lines, and the report of an ODBC
// failure into the stmt_ctx's error block.
#pragma once
#include <cstdint>

#include "engine/core/settings_call.h"
#include "records/col_desc.h"

struct describe_call : settings_call {
    explicit describe_call(stmt_ctx* c) : settings_call(c) {}

    stmt_rec* read() const { return state ? state->read_stmt : nullptr; }
    engine_ctx* engine() const { return static_cast<engine_ctx*>(conn->vector->slot(SLOT_ENG_PRIVATE)); }

    // Copies native error and SQLSTATE, asks DRAVELLO's error service and,
    // when it answers 0, sets the message text as the one substitution
    // text and answers own_status; otherwise answers the service's status.
    int32_t fail_with(int32_t own_status);
    // An ODBC call timed with the statement's DBMS timer when it is on.
    void timer_start();
    void timer_stop();
};
