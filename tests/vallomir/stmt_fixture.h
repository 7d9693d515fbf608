// What the tests of the traced statement services share: vallomir started
// on the stand-in host, and the records a service reads (a dbms_vector
// whose call hooks record their calls, a connection block with its
// dbconstr and dbms_info, an engine_ctx with its UTF-16 buffer and
// transcoder, a statement context).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "records/col_desc.h"
#include "host/dravello.h"
#include "platform/host/standin.h"
#include "tests/vallomir/odbc_fixture.h"

namespace st {

using testenv::source;

// One call of a DRAVELLO hook, as the hook saw it.
struct hook_call {
    bool begin;
    int32_t kind;
    dbms_vector* vector;
    host_lock* lock;
    bool operator==(const hook_call&) const = default;
};

class TracedSession : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The session the host runs; a test fixture may choose another.
    virtual int32_t session_encoding() const { return ENC_UTF8; }

    void trace(bool on) { standin::trace_switch(TRACE_ODBC_CALLS, on); }
    // The trace lines since the last call.
    std::vector<std::string> lines() { return standin::trace_take(); }
    // The hook calls since the last call.
    std::vector<hook_call> hooks();
    // One begin and one end hook on this engine's vector, nothing else.
    std::vector<hook_call> bracketed_once() const {
        return {{true, 8, vector.get(), nullptr}, {false, 8, vector.get(), nullptr}};
    }

    host_vector* hv = nullptr;
    std::unique_ptr<dbms_vector> vector;
    std::unique_ptr<dbms_info> info;
    dbconstr record{};
    conn_block conn{};
    engine_ctx engine{};
    std::vector<char16_t> utf16;
    stmt_ctx ctx{};
};

// The same, over each data source in turn.
class TracedDrivers : public TracedSession, public testing::WithParamInterface<source> {};
std::string source_label(const testing::TestParamInfo<source>& p);

// Handles (any nonzero 16-digit address) become 0x<H>; the seconds of the
// time lines become <T>.
std::string masked(const std::string& line);
std::vector<std::string> masked(const std::vector<std::string>& lines);
// The lines of a text, one per line, blank lines and indentation kept.
std::vector<std::string> text_lines(const std::string& text);

// A connection to a psqlODBC Unicode data source made with SQLDriverConnectW,
// so that the driver describes text as wide types.
struct wide_connection {
    vt::environment env;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool ok = false;
    std::vector<SQLHSTMT> stmts;
    explicit wide_connection(const testenv::dsn_info& d);
    ~wide_connection();
    SQLHSTMT new_stmt();
};

// Runs a statement to its result set (a failure fails the test).
void exec_direct(SQLHSTMT stmt, const std::string& sql);

}  // namespace st

namespace st {
// A col_list of `count` zeroed entries, as the engine allocates it.
struct column_list {
    std::vector<col_desc> entries;
    col_list list{};
    explicit column_list(int count) : entries(static_cast<size_t>(count > 0 ? count : 0)) {
        list.count = count;
        list.entries = entries.data();
    }
    const col_desc& operator[](size_t i) const { return entries.at(i); }
    std::string name(size_t i) const { return std::string(entries.at(i).name, entries.at(i).name_length); }
};
}  // namespace st
