// How zor prints the rows of an open read: an aligned table after the
// table of its columns (name, host type, format), or CSV with a header.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/dravello.h"

class zor_session;

std::string column_name(const table_column& c);

// Text columns padded to the widest value by display width, two blanks
// apart, trailing blanks cut. A value with line ends goes on in the lines
// below, each line but its last marked with a + after the column. Control
// characters are shown escaped (\t, \r, \x1b), never sent to the terminal.
void print_aligned(const std::vector<std::vector<std::string>>& rows);

// The same for rows that come one at a time, in flat memory: the widths
// come from the rows of the first block, which is held until it is full
// (or finish); each later row is printed at once, and a later value wider
// than its column widens the column from its row on.
class aligned_table {
public:
    explicit aligned_table(size_t first_block = k_first_block) : first_block_(first_block) {}
    aligned_table(const aligned_table&) = delete;
    aligned_table& operator=(const aligned_table&) = delete;
    ~aligned_table() { finish(); }
    void add(const std::vector<std::string>& row);
    // Prints the rows still held.
    void finish();
    static constexpr size_t k_first_block = 1000;

private:
    using cell = std::vector<std::string>;  // a value's lines, escaped
    void measure(const std::vector<cell>& row);
    void print(const std::vector<cell>& row) const;
    size_t first_block_;
    std::vector<std::vector<cell>> held_;
    std::vector<size_t> widths_;
    bool streaming_ = false;
};

// A value as the aligned table shows it: a missing value as (null).
std::string aligned_value(const table_column& c, const void* row);

struct print_options {
    bool csv = false;
    long long obs = -1;  // at most this many rows; -1: all
};
// Reads the cursor's rows and prints them; CSV goes out row by row, so a
// large table is never held in memory. *rows: the rows read. Answers the
// exit code (a failed read is reported).
int print_rows(zor_session& s, table_cursor* cursor, const print_options& options, long long* rows);
// The same with the rows taken from next_row (0, X_WEOF or a failure), as a
// keyed read moves from key to key.
int print_rows(zor_session& s, table_cursor* cursor, const print_options& options, long long* rows,
               const std::function<int32_t()>& next_row);
