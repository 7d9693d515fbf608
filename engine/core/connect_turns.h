// The drivers' connects and disconnects take turns in the process. ODBC
// does not bind a driver to make them thread-safe, and psqlODBC's connect
// does not: it sets the process locale (setlocale) and reads the name back,
// a name that the same call on another thread frees. So every connect and
// disconnect the engine makes (the library's, its utility connection's, the
// threaded read's threads') holds one engine-wide lock around the driver
// call alone; statements and fetches never wait on it.
#pragma once

class driver_connect_turn {
public:
    driver_connect_turn();
    ~driver_connect_turn();
    driver_connect_turn(const driver_connect_turn&) = delete;
    driver_connect_turn& operator=(const driver_connect_turn&) = delete;
};
