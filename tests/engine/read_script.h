// A scripted odbc_vector for reads from data sources no driver here
// reaches: it records the binds, the statement attributes, executes,
// fetches and closes, and answers each fetch (SQLFetch, SQLFetchScroll into
// a row-wise bound array, SQLDataSources) from the script, diagnostics
// included.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace read_script {

// One fetched value: the bytes the driver writes and the indicator it
// reports (-1 NULL, -4 SQL_NO_TOTAL, else the full length).
struct value {
    int64_t indicator = -1;
    std::string bytes;
    bool written = true;  // false: only the indicator is written, the buffer keeps what it held
    bool indicator_written = true;  // false: the indicator keeps what it held too
};
value null();
value text(const std::string& s);              // indicator = its length
value cut(const std::string& s, int64_t full);  // the bytes written, the length reported
value no_total(const std::string& s);
value number(double v);
value byte(uint8_t b);
// A driver that answers a length and writes nothing into the buffer.
value unwritten(int64_t indicator);
// A driver that writes neither the indicator nor the buffer of the column.
value untouched();

struct diagnostic {
    std::string sqlstate = "01004";
    std::string message;
    int32_t count = 1;
};

// The answer to one fetch: its return code, its rows (one for SQLFetch),
// the row statuses of a block (default 0), its diagnostics.
struct fetch_answer {
    int32_t rc = 0;
    std::vector<std::vector<value>> rows;
    std::vector<uint64_t> statuses;
    std::vector<diagnostic> diagnostics;
};

struct script {
    std::vector<fetch_answer> fetches;  // after the last: SQL_NO_DATA
    int32_t fail_bind_column = 0;
    int32_t fail_attribute = 0;         // a statement attribute whose set fails
    int32_t execute_rc = 0;
    int32_t close_rc = 0;
    int64_t status_entry_bytes = 2;     // 8 as the SQORA32 driver writes them
    std::vector<std::pair<std::string, std::string>> data_sources;
    int32_t data_sources_rc = 0;        // nonzero: every SQLDataSources answers it
};

void bind(const script& s);
void unbind();
// "SQLBindCol 1 -8 22", "SQLSetStmtAttr 27=3", "SQLExecute", "SQLFetch",
// "SQLFetchScroll", "SQLExecDirect UNPREPARE", "SQLFreeStmt 0",
// "SQLDataSources 2", "SQLEndTran 0", "SQLMoreResults".
std::vector<std::string> calls_take();
// The buffer and length of the last bind of a column.
void* bound_buffer(int32_t column);

inline constexpr const char* FAILURE_MESSAGE = "[script] call failed";

}  // namespace read_script
