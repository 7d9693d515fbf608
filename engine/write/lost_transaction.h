// Which drivers keep a transaction marked open after the data source
// rolled it back by itself (the SQLite driver, when SQLite answers a full
// disk): every commit and rollback then fails ("no transaction is
// active") and the disconnect refuses ("incomplete transaction", 25000).
// An explicit BEGIN gives such a driver a transaction its rollback can
// end.
#pragma once

struct dbms_info;

// True when the connection's driver (SQL_DRIVER_NAME) is known to do so.
bool driver_keeps_lost_transaction(const dbms_info* info);
