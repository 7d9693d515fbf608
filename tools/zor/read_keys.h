// zor read --keys FILE.csv: the table's rows of each key the CSV file
// holds, through the keyed read (the header names the key columns).
#pragma once
#include <string>

#include "tools/zor/table_print.h"

class zor_session;

struct keyed_read_args {
    std::string table, dataset, keys_file;
    print_options print;
};

// Prints as zor read does, the rows of every key one after another; the exit code.
int zor_read_keyed(zor_session& s, const keyed_read_args& args);
