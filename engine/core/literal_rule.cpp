/*
 * Decides, per connection, whether backslashes in generated string literals are doubled along with
 * apostrophes. literal_rule_settle does the work. Where the DBMS facts say backslashes escape, it
 * first stores ESCAPES. It then runs SELECT @@SESSION.sql_mode through the raw ODBC calls and
 * stores PLAIN only if the mode names NO_BACKSLASH_ESCAPES. literal_rule_of just reads that stored
 * answer and never touches the session.
 */
#include "engine/core/literal_rule.h"

#include <strings.h>

#include <cstring>

#include "engine/core/dbms_value_facts.h"
#include "host/dravello.h"
#include "host/module_globals.h"
#include "odbclayer/odbc_vector.h"
#include "records/driver_records.h"
#include "records/yot_info.h"

namespace {

constexpr int32_t C_CHAR = 1;
constexpr int32_t FREE_DROP = 1;
constexpr char MODE_QUERY[] = "SELECT @@SESSION.sql_mode";
constexpr char KEEPS_BACKSLASHES[] = "NO_BACKSLASH_ESCAPES";

// ODBC's SQL_SUCCESS (0) and SQL_SUCCESS_WITH_INFO (1) both count as success.
bool ok(int32_t rc) { return rc == 0 || rc == 1; }

const dbconstr* record_of(const conn_block* conn) {
    return conn ? static_cast<const dbconstr*>(conn->pdbconstr) : nullptr;
}

bool reads_escapes(const dbconstr* record) {
    return record && record->dbms_info && value_facts_of(record->dbms_info).backslash_escapes;
}

// The session's sql_mode through the untraced calls: the question is the
// driver's own, not the user's, and leaves the statement trace alone.
bool ask_sql_mode(void* hdbc, char* out, int64_t capacity, int64_t* length) {
    yot_info calls{};
    if (odbc_call<ov_fill_raw_odbc_ops_fn>(module_host(), OV_FILL_RAW_ODBC_OPS, &calls) != 0 || !calls.raw.alloc_stmt)
        return false;
    const raw_odbc_ops& raw = calls.raw;
    void* hstmt = nullptr;
    if (!ok(raw.alloc_stmt(hdbc, &hstmt, nullptr))) return false;
    char query[sizeof MODE_QUERY];
    std::memcpy(query, MODE_QUERY, sizeof query);
    // Starts at -1 so that a column the fetch never filled, or a NULL mode, counts as no answer.
    int64_t indicator = -1;
    bool answered = ok(raw.exec_direct(hstmt, reinterpret_cast<unsigned char*>(query),
                                       static_cast<int32_t>(sizeof MODE_QUERY - 1), nullptr)) &&
                    ok(raw.bind_col(hstmt, 1, C_CHAR, out, capacity, &indicator, nullptr)) &&
                    ok(raw.fetch(hstmt, nullptr));
    // A mode longer than the buffer may hide the one looked for.
    answered = answered && indicator >= 0 && indicator < capacity;
    (void)raw.free_stmt(hstmt, FREE_DROP, nullptr);
    if (answered) *length = indicator;
    return answered;
}

}  // namespace

literal_rule literal_rule_of(const conn_block* conn) {
    const dbconstr* record = record_of(conn);
    literal_rule rule;
    rule.doubles_backslash = reads_escapes(record) && record->literal_backslash != LITERAL_BACKSLASH_PLAIN;
    return rule;
}

void literal_rule_settle(conn_block* conn) {
    auto* record = conn ? static_cast<dbconstr*>(conn->pdbconstr) : nullptr;
    if (!reads_escapes(record)) return;
    // Set before asking, so a failed or truncated query, or a missing hdbc, leaves backslashes
    // doubled.
    record->literal_backslash = LITERAL_BACKSLASH_ESCAPES;
    char mode[1024];
    int64_t length = 0;
    if (record->hdbc && ask_sql_mode(record->hdbc, mode, sizeof mode, &length) &&
        sql_mode_keeps_backslashes(mode, length))
        record->literal_backslash = LITERAL_BACKSLASH_PLAIN;
}

bool sql_mode_keeps_backslashes(const char* text, int64_t length) {
    constexpr size_t word = sizeof KEEPS_BACKSLASHES - 1;
    size_t from = 0;
    const auto n = static_cast<size_t>(length > 0 ? length : 0);
    // Splits the text on commas and trims blanks from each field; from may reach n, so a trailing
    // empty field is tested too. For example, with "STRICT_TRANS_TABLES, no_backslash_escapes" the
    // second field trims to 20 characters and matches case-blind, giving true. Length 0 tests one
    // empty field and gives false.
    while (from <= n) {
        size_t end = from;
        while (end < n && text[end] != ',') ++end;
        size_t a = from, b = end;
        while (a < b && text[a] == ' ') ++a;
        while (b > a && text[b - 1] == ' ') --b;
        if (b - a == word && strncasecmp(text + a, KEEPS_BACKSLASHES, word) == 0) return true;
        from = end + 1;
    }
    return false;
}
