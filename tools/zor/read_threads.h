// zor read --threads N: the table read by the host's threaded read.
#pragma once
#include <string>

#include "host/dravello.h"
#include "tools/zor/read_where.h"

struct threaded_read_args {
    std::string table, dataset;
    int threads = 0;
    bool csv = false;
    bool stats = false;
    long long obs = -1;
    read_where where;
};

// The cores this process may run on (its CPU affinity), at least 1.
int usable_cores();

// Prints as zor read does (rows in the order the threads deliver them);
// the exit code.
int zor_read_threaded(dbms_vector* vector, const engine_interface_ops* ops, conn_block* library,
                      const threaded_read_args& args);
