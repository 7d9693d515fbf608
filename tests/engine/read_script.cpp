/*
 * Answers the ODBC calls of the table-reading path from a script, for the engine tests. bind
 * installs a vector whose slots log each call and reply from the script; any slot without a
 * scripted answer fails the test. One global state holds the script, the call log, the column
 * bindings, the statement attributes and cursors into the fetch answers and data sources, and both
 * bind and unbind reset it. Column bindings and attributes record buffers that fetch and
 * fetchscroll later fill with scripted rows. Call bind before the code under test, read calls_take
 * and bound_buffer while bound, and call unbind last.
 */
#include "tests/engine/read_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "host/dravello.h"
#include "odbclayer/odbc_vector.h"
#include "platform/host/standin.h"

namespace read_script {
namespace {

constexpr int32_t SQL_ERROR = -1;
constexpr int32_t SQL_NO_DATA = 100;
constexpr int32_t C_CHAR = 1;
constexpr int32_t C_WCHAR = -8;

// One SQLBindCol registration: the caller's buffer, its byte length, and the indicator pointer.
struct binding {
    int32_t c_type = 0;
    char* target = nullptr;
    int64_t length = 0;
    int64_t* indicator = nullptr;
};

struct state {
    script s;
    std::vector<std::string> calls;
    std::map<int32_t, binding> bindings;
    size_t next_fetch = 0;
    size_t next_source = 0;
    int64_t bind_type = 0;  // row-wise stride; 0 column-wise
    uint64_t* rows_fetched = nullptr;
    void* statuses = nullptr;
};
// The single state shared by every slot function and by the public helpers below.
state g;

void record(std::string call) { g.calls.push_back(std::move(call)); }

// The first diagnostic also fills the top-level state and message. Six bytes are copied, so each
// sqlstate must be five characters long. The message is written only when both its buffer and
// length pointer exist. Entries beyond DIAG_MAX_ENTRIES are dropped.
void put_diagnostics(diag_record* diag, const std::vector<diagnostic>& list, int32_t native) {
    if (!diag || list.empty()) return;
    diag->native_error = native;
    std::memcpy(diag->sqlstate, list[0].sqlstate.c_str(), 6);
    if (diag->msg_text && diag->msg_length) {
        std::memcpy(diag->msg_text, list[0].message.c_str(), list[0].message.size() + 1);
        *diag->msg_length = static_cast<int32_t>(list[0].message.size());
    }
    const size_t n = std::min<size_t>(list.size(), DIAG_MAX_ENTRIES);
    for (size_t i = 0; i < n; ++i) {
        diag_entry& e = diag->entries[i];
        e.native_error = native;
        std::memcpy(e.sqlstate, list[i].sqlstate.c_str(), 6);
        std::memcpy(e.msg_text, list[i].message.c_str(), list[i].message.size() + 1);
        e.msg_length = static_cast<int32_t>(list[i].message.size());
        e.count = list[i].count;
    }
    diag->entries_used = static_cast<int32_t>(n);
}

int32_t fail(diag_record* diag) {
    // Every scripted failure reports the same HY000 entry, with native error 4711 and a count of
    // 1.
    put_diagnostics(diag, {{"HY000", FAILURE_MESSAGE, 1}}, 4711);
    return SQL_ERROR;
}

// row_offset is a byte offset applied to both the indicator and the target. Data is skipped for a
// null (-1) indicator, an absent target or an unwritten value. One terminator byte is reserved for
// C_CHAR and two for C_WCHAR. For example, "hello" into a C_CHAR buffer of length 4 leaves room 3,
// so "hel" and one NUL are written. The indicator still reports the value's own length.
void put_value(const binding& b, const value& v, int64_t row_offset) {
    auto* indicator = b.indicator ? reinterpret_cast<int64_t*>(reinterpret_cast<char*>(b.indicator) + row_offset) : nullptr;
    char* target = b.target ? b.target + row_offset : nullptr;
    if (indicator && v.indicator_written) *indicator = v.indicator;
    if (v.indicator == -1 || !target || !v.written) return;
    const int64_t terminator = b.c_type == C_CHAR ? 1 : b.c_type == C_WCHAR ? 2 : 0;
    const int64_t room = std::max<int64_t>(b.length - terminator, 0);
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(v.bytes.size()), room);
    std::memcpy(target, v.bytes.data(), static_cast<size_t>(n));
    std::memset(target + n, 0, static_cast<size_t>(terminator));
}

void put_row(const std::vector<value>& row, int64_t row_offset) {
    // Columns are numbered from 1. A bound column beyond the row's width is left untouched.
    for (const auto& [column, b] : g.bindings)
        if (column >= 1 && static_cast<size_t>(column) <= row.size()) put_value(b, row[column - 1], row_offset);
}

int32_t bindcol(void*, int32_t column, int32_t c_type, void* target, int64_t length, int64_t* indicator,
                diag_record* diag) {
    record("SQLBindCol " + std::to_string(column) + " " + std::to_string(c_type) + " " + std::to_string(length));
    // The bind is logged even when fail_bind_column makes it fail, and the failed column is not
    // recorded.
    if (column == g.s.fail_bind_column) return fail(diag);
    // Binding the same column again replaces its earlier binding.
    g.bindings[column] = binding{c_type, static_cast<char*>(target), length, indicator};
    return 0;
}

int32_t setstmtattr(conn_block*, void*, int32_t attribute, void* v, int32_t, diag_record* diag) {
    const auto number = reinterpret_cast<intptr_t>(v);
    // Attributes 25 and 26 carry pointers, so only their number is logged. The others are logged
    // with their value.
    record("SQLSetStmtAttr " + std::to_string(attribute) + (attribute == 25 || attribute == 26 ? "" : "=" + std::to_string(number)));
    if (attribute == g.s.fail_attribute) return fail(diag);
    // Attribute 5 sets the row stride that fetchscroll uses, attribute 25 the status array, and
    // attribute 26 the rows-fetched counter.
    if (attribute == 5) g.bind_type = number;
    if (attribute == 25) g.statuses = v;
    if (attribute == 26) g.rows_fetched = static_cast<uint64_t*>(v);
    return 0;
}

int32_t execute(stmt_ctx*, void*, diag_record* diag) {
    record("SQLExecute");
    // Each execute replays the scripted fetches from the first answer.
    g.next_fetch = 0;
    if (g.s.execute_rc == SQL_ERROR) return fail(diag);
    return g.s.execute_rc;
}

int32_t execdirect(stmt_ctx*, void*, const char* text, int32_t length, const char*, int32_t, diag_record*) {
    record("SQLExecDirect " + std::string(text, static_cast<size_t>(length)));
    return 0;
}

// Returns null once the answers run out, which both fetch slots turn into SQL_NO_DATA.
const fetch_answer* next_answer() {
    if (g.next_fetch >= g.s.fetches.size()) return nullptr;
    return &g.s.fetches[g.next_fetch++];
}

int32_t fetch(stmt_ctx*, void*, diag_record* diag) {
    record("SQLFetch");
    const fetch_answer* a = next_answer();
    if (!a) return SQL_NO_DATA;
    if (a->rc == SQL_ERROR) return fail(diag);
    // A single-row fetch fills only the first scripted row; any further rows in the answer are
    // ignored.
    if (!a->rows.empty()) put_row(a->rows[0], 0);
    // Only a return code of 1 carries the answer's own diagnostics.
    if (a->rc == 1) put_diagnostics(diag, a->diagnostics, 0);
    return a->rc;
}

int32_t fetchscroll(stmt_ctx*, void*, int32_t, int64_t, uint64_t* rows_fetched, uint16_t* statuses, diag_record* diag) {
    record("SQLFetchScroll");
    const fetch_answer* a = next_answer();
    if (!a) return SQL_NO_DATA;
    if (a->rc == SQL_ERROR) return fail(diag);
    // The caller must pass the same pointers it set through attributes 26 and 25.
    EXPECT_EQ(rows_fetched, g.rows_fetched);
    EXPECT_EQ(static_cast<void*>(statuses), g.statuses);
    for (size_t r = 0; r < a->rows.size(); ++r) {
        // Row r lands r times the stride further on. With a stride of 0 (column-wise), every row
        // writes at offset 0.
        put_row(a->rows[r], static_cast<int64_t>(r) * g.bind_type);
        const uint64_t status = r < a->statuses.size() ? a->statuses[r] : 0;
        // Status entries are 8 bytes wide when the script says so and 2 bytes otherwise. A row
        // without a scripted status gets 0.
        auto* at = static_cast<unsigned char*>(g.statuses) + r * g.s.status_entry_bytes;
        if (g.s.status_entry_bytes == 8) std::memcpy(at, &status, 8);
        else {
            const auto s16 = static_cast<uint16_t>(status);
            std::memcpy(at, &s16, 2);
        }
    }
    if (g.rows_fetched) *g.rows_fetched = a->rows.size();
    if (a->rc == 1) put_diagnostics(diag, a->diagnostics, 0);
    return a->rc;
}

int32_t datasources(void*, int32_t direction, char* name, int32_t name_cap, int16_t* name_len, char* description,
                    int32_t description_cap, int16_t* description_len, diag_record* diag) {
    record("SQLDataSources " + std::to_string(direction));
    if (g.s.data_sources_rc == SQL_ERROR) return fail(diag);
    // Direction 2 restarts the listing from the first scripted source.
    if (direction == 2) g.next_source = 0;
    if (g.next_source >= g.s.data_sources.size()) return SQL_NO_DATA;
    const auto& [n, d] = g.s.data_sources[g.next_source++];
    auto put = [](char* to, int32_t cap, const std::string& s, int16_t* len) {
        // Copies at most cap-1 bytes plus a NUL, but the length reports the full size. For
        // example, "kst_sqlite" with a cap of 5 stores "kst_" and sets the length to 10.
        const size_t k = std::min<size_t>(s.size(), static_cast<size_t>(std::max(cap - 1, 0)));
        if (to) {
            std::memcpy(to, s.data(), k);
            to[k] = 0;
        }
        *len = static_cast<int16_t>(s.size());
    };
    put(name, name_cap, n, name_len);
    put(description, description_cap, d, description_len);
    return 0;
}

int32_t freestmt(conn_block*, void*, int32_t option, int32_t, diag_record* diag) {
    record("SQLFreeStmt " + std::to_string(option));
    // Only option 0 can be made to fail, through close_rc.
    if (option == 0 && g.s.close_rc == SQL_ERROR) return fail(diag);
    return 0;
}

int32_t endtran(conn_block*, void*, void*, int32_t completion, diag_record*) {
    record("SQLEndTran " + std::to_string(completion));
    return 0;
}

int32_t moreresults(void*, diag_record*) {
    record("SQLMoreResults");
    // Always answers that there are no further result sets.
    return SQL_NO_DATA;
}

int32_t unscripted() {
    ADD_FAILURE() << "a call the read script does not answer";
    return SQL_ERROR;
}

odbc_vector make_vector() {
    odbc_vector v{};
    // Every slot defaults to unscripted, so a call the script does not expect fails the test
    // instead of going unnoticed.
    for (auto& slot : v.slot) slot = reinterpret_cast<const void*>(&unscripted);
    v.slot[OV_SQLBINDCOL] = reinterpret_cast<const void*>(&bindcol);
    v.slot[OV_SQLSETSTMTATTR] = reinterpret_cast<const void*>(&setstmtattr);
    v.slot[OV_SQLEXECUTE] = reinterpret_cast<const void*>(&execute);
    v.slot[OV_SQLEXECDIRECT] = reinterpret_cast<const void*>(&execdirect);
    v.slot[OV_SQLFETCH] = reinterpret_cast<const void*>(&fetch);
    v.slot[OV_SQLFETCHSCROLL] = reinterpret_cast<const void*>(&fetchscroll);
    v.slot[OV_SQLDATASOURCES] = reinterpret_cast<const void*>(&datasources);
    v.slot[OV_SQLFREESTMT] = reinterpret_cast<const void*>(&freestmt);
    v.slot[OV_SQLENDTRAN] = reinterpret_cast<const void*>(&endtran);
    v.slot[OV_SQLMORERESULTS] = reinterpret_cast<const void*>(&moreresults);
    return v;
}

// Built once at start-up; bind installs its address.
const odbc_vector k_vector = make_vector();

}  // namespace

// The first member is the indicator. A null value reports -1 and carries no bytes.
value null() { return {-1, {}}; }
value text(const std::string& s) { return {static_cast<int64_t>(s.size()), s}; }
// The indicator reports full, which may exceed the bytes actually delivered.
value cut(const std::string& s, int64_t full) { return {full, s}; }
value no_total(const std::string& s) { return {-4, s}; }
// The double's 8 raw bytes, with the indicator reporting 8.
value number(double v) {
    std::string b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return {8, b};
}
value byte(uint8_t b) { return {1, std::string(1, static_cast<char>(b))}; }
// The indicator is written but no data is.
value unwritten(int64_t indicator) { return {indicator, {}, false}; }
// Neither the indicator nor the data is written.
value untouched() { return {0, {}, false, false}; }

void bind(const script& s) {
    // Clears bindings, cursors and the call log left from an earlier script before the new script
    // is installed.
    g = state{};
    g.s = s;
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &k_vector);
}

void unbind() {
    standin::unbind_test_vector(ODBC_INTERFACE_NUMBER);
    g = state{};
}

std::vector<std::string> calls_take() {
    std::vector<std::string> out;
    // Swapping hands back the log and leaves it empty for the next calls.
    out.swap(g.calls);
    return out;
}

void* bound_buffer(int32_t column) {
    auto it = g.bindings.find(column);
    // Null when the column was never bound.
    return it == g.bindings.end() ? nullptr : it->second.target;
}

}  // namespace read_script
