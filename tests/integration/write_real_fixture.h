// A library of the loaded engine connected through the stand-in DRAVELLO to
// a real driver, and opens of it whose driver state the fixture makes as
// the table open does (the read statement and both SQL buffers), so the
// write operations run on the real connection. A second plain ODBC
// connection looks at what they did.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/driver_records.h"
#include "records/stmt_state.h"
#include "host/dravello.h"
#include "platform/host/standin.h"
#include "tests/support/engine_session.h"
#include "tests/support/test_dsn.h"

namespace write_real {

class write_real_host : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects a library (LIBNAME text beyond DB, UID and PWD in extra).
    conn_block* connect(const testenv::dsn_info& d, const std::string& extra = "");
    void disconnect(conn_block* lib);
    // An open of `table` on the library with its driver state.
    stmt_ctx* open(conn_block* lib, const std::string& table, const std::string& dataset = "",
                   uint32_t open_flags = 0);
    void close(stmt_ctx* ctx);
    template <typename Fn, typename... Args>
    int32_t op(int slot, Args... args) {
        return vector()->op<Fn>(slot)(args...);
    }
    int32_t exec(stmt_ctx* ctx, const std::string& text);  // through the execute slot
    dbms_vector* vector() const { return request_.vector; }

    engine_load_request request_{};
    int32_t status_word_ = 0;
    void* module_ = nullptr;
    const engine_interface_ops* ops_ = nullptr;
    int64_t blocks_ = 0;
    std::vector<std::string> names_;
};

// The catalog's types of the table's columns, lower case, in order (MariaDB's as its
// own client reads them).
std::vector<std::string> column_types(testenv::odbc_link& link, testenv::source kind, const std::string& table);
// COUNT(*) of the table, -1 when it cannot be read (no such table).
long row_count(testenv::odbc_link& link, const std::string& table);
std::string options_for(const testenv::dsn_info& d);
// Puts the fixture's table open and close (and the plain qualified name)
// into their slots when the driver answers that it has none (an open made
// by the fixture as the driver's open would make it).
void install_table_open_if_missing(dbms_vector* vector);

}  // namespace write_real
