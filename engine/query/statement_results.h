// Every result a statement answers, the current one first: a text of
// several statements answers one per statement, a procedure call its
// result sets and then its status. Each is taken in turn (SQLMoreResults
// until SQL_NO_DATA) before the statement's cursor is closed, which would
// discard them, and before a call's outputs are read, which ODBC hands over
// only once every result is consumed.
#pragma once
#include <cstdint>

#include "engine/core/settings_call.h"

struct statement_results {
    int32_t rc = 0;       // 0, or the ODBC return code of the first result that failed
    int32_t native = 0;   // that failure's first diagnostic
    char sqlstate[6] = {};
    int32_t taken = 0;    // the results taken, the current one included, before the end or the failure
};

// SQL_ERROR for an answer of SQL_SUCCESS_WITH_INFO that the driver gives a
// failed statement (driver_facts.h), else the answer.
int32_t statement_answer(const settings_call& c, int32_t rc, int32_t native);

// The statement log's line of the row count of the statement's current
// result (nothing when the driver has none, or the log is off).
void statement_log_count(const settings_call& c, void* hstmt);

// Takes the results of the statement executed on hstmt. With the SQL
// statement log on, each result is logged: a row count as the direct
// execute logs one, a result set (unless the statement is a procedure
// call, whose result sets are its own) as not read; the current result
// only when `log_current`, the first of a statement the caller has logged
// already. A failing result's diagnostic text lands in the error block.
statement_results statement_results_take(settings_call& c, void* hstmt, bool log_current);
