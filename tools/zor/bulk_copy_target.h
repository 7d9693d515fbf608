// zor write --bulk-copy: the ODBC connection string of the loader's own
// connection, made from the LIBNAME options that name the data source.
#pragma once
#include <string>

// DB= (DSN=, DATASRC=), UID= (USER=) and PWD= (PASSWORD=) as ODBC
// keywords (a value with ";", "{" or "}" is refused, so the LIBNAME cannot
// add keywords of its own); NOPROMPT= as its own
// connection string. Empty with *error when no data source is named.
std::string zor_bulk_copy_connect_string(const std::string& libname, std::string* error);
