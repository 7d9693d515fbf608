// The SQLSTATE lists by which a failed statement says that its table or
// object does not exist. S1000 is ODBC 2's general error; an ODBC 3
// environment reports the same error as HY000 (the SQLite driver's "no
// such table"), so HY000 stands wherever S1000 does.
#pragma once

// A prepare or describe failed because the table is not there.
bool sqlstate_table_not_found(const char* sqlstate);
// The existence probe's answer "the table does not exist".
bool sqlstate_probe_absent(const char* sqlstate);
// A failed DROP TABLE that is retried as DROP VIEW (SQL Server adds its
// own; the caller checks those).
bool sqlstate_drop_retry_as_view(const char* sqlstate);
