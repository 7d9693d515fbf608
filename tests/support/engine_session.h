// A statement of a loaded engine as DRAVELLO gives it to the submission
// services: the connection block, connection record and statement context
// on the engine's own dbms_vector, a plain ODBC connection of the driver
// manager, and the submission services entered through their slots of the
// bound odbc_vector. No GoogleTest in here: the benchmarks use it too.
#pragma once
#include <sql.h>

#include <memory>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "records/stmt_state.h"
#include "host/dravello.h"
#include "host/host_vector.h"
#include "odbclayer/odbc_vector.h"
#include "tests/support/test_dsn.h"

namespace testenv {

// The engine as the stand-in host loads it (registration through its
// load entry) and stops it (its shutdown slot, then the unload).
struct loaded_engine {
    engine_load_request request{};
    int32_t status_word = 0;
    void* module = nullptr;
    int32_t rc = -1;

    loaded_engine();  // loads "KESTRION" with the ODBC layer
    ~loaded_engine();  // stops it unless stop() did
    loaded_engine(const loaded_engine&) = delete;
    loaded_engine& operator=(const loaded_engine&) = delete;
    int32_t stop();
    dbms_vector* vector() const { return request.vector; }
    engine_ctx* ctx() const;
};

// One connection of the driver manager; ok tells whether it connected.
struct odbc_link {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool ok = false;
    // `attributes` ("NAME=value;...") follow the data source's connect string.
    explicit odbc_link(const dsn_info& d, const std::string& attributes = "");
    ~odbc_link();
    odbc_link(const odbc_link&) = delete;
    odbc_link& operator=(const odbc_link&) = delete;
    SQLHSTMT new_stmt();  // freed with the link
    // Runs the statement on the calling thread, outside every service.
    bool exec(SQLHSTMT s, const std::string& sql);

private:
    std::vector<SQLHSTMT> stmts_;
};

// The first column of every row of the open result, then the cursor closed.
std::vector<std::string> rows_of(SQLHSTMT s);

// A diag_record with room for a wide capture of the full limit.
struct diag_buffer {
    diag_record rec{};
    std::unique_ptr<char[]> text;
    int32_t length = 0;
    diag_buffer();
    void clear();
    std::string message() const;
    std::string sqlstate() const;
};

// The records of one statement of the engine.
class engine_statement {
public:
    engine_statement(const host_vector* hv, dbms_vector* vector);
    ~engine_statement();
    engine_statement(const engine_statement&) = delete;
    engine_statement& operator=(const engine_statement&) = delete;

    stmt_ctx* ctx() { return &r_->ctx; }

    // The services of slots 9, 15 and 16 (explicit length when length >= 0).
    int32_t prepare(SQLHSTMT s, const std::string& sql, diag_record* diag, int32_t length = SQL_NTS);
    int32_t execute(SQLHSTMT s, diag_record* diag);
    int32_t execdirect(SQLHSTMT s, const std::string& sql, diag_record* diag, int32_t length = SQL_NTS);

private:
    struct records {
        dbconstr connection{};
        dbms_info info{};
        conn_block conn{};
        stmt_rec read{};
        stmt_state state{};
        stmt_ctx ctx{};
    };
    const host_vector* hv_;
    std::unique_ptr<records> r_;
    host_pool* pool_ = nullptr;
};

}  // namespace testenv
