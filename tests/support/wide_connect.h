// A data source whose driver describes text as wide types: psqlODBC Unicode
// connected with SQLDriverConnectW describes its character columns as
// SQL_WCHAR, SQL_WVARCHAR and SQL_WLONGVARCHAR. Bound over the loaded
// engine, the emulation passes every call to the real vector and makes
// only the connect a wide one.
#pragma once
#include <string>

namespace testenv {

// Binds it under its own data-source name (the capability cache's key);
// false when another emulation is bound. unbind_wide_connect gives the
// group back and must come before the engine stops.
bool bind_wide_connect(const std::string& data_source_name);
void unbind_wide_connect();

}  // namespace testenv
