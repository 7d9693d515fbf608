// The connect's one call of the DBMS identification, and the empty record
// of a library that makes no connection.
#include "engine/core/connect.h"
#include "engine/core/dbms_cache.h"
#include "engine/core/dbms_identify.h"

dbms_info* new_dbms_info_for_dummy(conn_block* conn) { return new_dbms_info(conn); }

dbms_info* conn_identify(conn_block* conn) { return get_dbms_info(conn); }
