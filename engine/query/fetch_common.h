// What the single-row and the block read share around a fetch: the
// diagnostics kept at the end of data, the commit some data sources need
// after a catalog result, the exit trace, the report of a failed fetch.
#pragma once
#include <cstdint>

#include "engine/core/settings_call.h"

// The end-of-data diagnostics stay in the error block without a report.
void keep_diagnostics(settings_call& c);
// A table list on the DB2 family, or an index result on SQL Server, ends
// its transaction; a table list on SQL Server moves to its next result.
void finish_catalog_result(settings_call& c, stmt_rec* rec, bool after_index_results);
// "%s: Exit <operation>, rc = X_WEOF, ..." with or without the table.
void trace_weof(const settings_call& c, const char* operation);
// The ODBC error path: DRAVELLO's error service's status, else the given
// one with the message as its substitution text.
int32_t odbc_failure(settings_call& c, int32_t status);
// A DB2-family statement whose fetch failed gives its prepared form up.
void unprepare_after_failure(settings_call& c, void* hstmt);
