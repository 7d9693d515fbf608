// Drivers whose SQL_MAX_TABLE_NAME_LEN and SQL_MAX_COLUMN_NAME_LEN answers
// exceed what their data source takes: MariaDB Connector/ODBC answers 256
// and 255, while MariaDB takes names of at most 64 characters (a longer
// one fails with "Incorrect table name", 42000). The capability record
// keeps the data source's limit, which the host's new names (the table of
// a replace) and the check of a new table's column names keep to.
#pragma once

struct dbms_info;

// Lowers the record's name lengths to what the driver's data source takes.
void keep_name_lengths_of_source(dbms_info* info);
