// zor read --keys FILE.csv: the table's rows of each key the CSV file
// holds, through the keyed read (the header names the key columns).
#pragma once
#include <string>
#include <string_view>

#include "tools/zor/table_print.h"

class zor_session;

struct keyed_read_args {
    std::string table, dataset, keys_file;
    print_options print;
};

// What a key field is to its column.
enum class key_field { value, held_by_none, refused };

// A key field of a number column as its double; held_by_none for a number
// beyond every double.
key_field read_key_number(std::string_view field, double* v);

// Prints as zor read does, the rows of every key one after another; the exit code.
int zor_read_keyed(zor_session& s, const keyed_read_args& args);
