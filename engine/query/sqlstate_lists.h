// The SQLSTATE lists by which a failed statement says that its table or
// object does not exist. A general error (S1000, or HY000 in an ODBC 3
// environment) says so only where the driver is known to report a missing
// table so, and its message names the table asked for: a view whose table
// is gone fails with the same state, and it is not missing.
#pragma once
#include <cstdint>

struct dbms_info;
struct diag_record;

// What a failed prepare or describe, or the existence probe, is about: the
// table asked for.
struct missing_table_question {
    const dbms_info* info;
    const char* table;  // the name as opened
    int32_t table_length;
};

// A prepare or describe failed because the table is not there.
bool sqlstate_table_not_found(const diag_record& d, const missing_table_question& q);
// The existence probe's answer "the table does not exist".
bool sqlstate_probe_absent(const diag_record& d, const missing_table_question& q);
// A failed DROP TABLE that is retried as DROP VIEW (SQL Server adds its
// own; the caller checks those).
bool sqlstate_drop_retry_as_view(const char* sqlstate);
