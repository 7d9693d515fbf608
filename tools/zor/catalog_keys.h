// zor read --keys on a catalog pseudo-table ("ODBC::SQLTables(...)"): the
// catalog function's result has no table to look keys up in, so its rows
// are read whole and the host keeps those that hold a key row, as the
// host expression (key = value AND ...) OR ... of the keys file says.
#pragma once
#include <string>

struct table_desc;

// True when the table names a catalog function rather than a table.
bool is_catalog_pseudo_table(const std::string& table);

// The host expression of the keys file for the columns of `table` (the
// pseudo-table described): each key is a text or a number as its column
// is, whatever it looks like. False with the reason when the file cannot
// be read, names no column of the table, or holds a key that is no value
// of its column.
bool catalog_keys_as_where(const std::string& keys_file, const table_desc& table, std::string* where,
                           std::string* error);
