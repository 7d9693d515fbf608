// Whether a failed call lost the connection to the data source: its
// SQLSTATE says so (communication link failure, no connection, connection
// closed, time-out), or, where a driver answers a later step's text first
// (psqlODBC's "internal SAVEPOINT failed", MariaDB's index error), the
// driver's dead-connection attribute does.
#pragma once

struct host_vector;


bool connection_lost(const host_vector* hv, void* hdbc, const char* sqlstate);
