// A library and an open as the settings see them: DRAVELLO's services and
// keyword pieces in the engine vector, the engine_ctx with its pieces, a
// connection record with its capability record, options parsed from text
// the way the host gives them, and an open's state with its first
// statement record.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "records/stmt_state.h"
#include "odbclayer/odbc_vector.h"
#include "tests/engine/options_fixture.h"

namespace settings_test {

class settings_host : public options_test::options_host {
protected:
    void SetUp() override;
    void TearDown() override;

    // Parses the library's options into conn (a unique connection when
    // unique), then the data set's into ctx, and links the driver's records.
    void open(const std::string& libname, const std::string& dataset = "", bool unique = true);

    host_pool* pool = nullptr;
    engine_ctx* engine = nullptr;
    std::unique_ptr<dbms_info> info = std::make_unique<dbms_info>();
    dbconstr record{};
    stmt_state state{};
    stmt_rec first{};
    conn_block* conn = nullptr;
    stmt_ctx* ctx = nullptr;
};

// The calls that reached a recording odbc_vector, one line each: "set conn
// 101=1", "get conn 102", "set stmt 7=1", "get stmt 7", "alloc stmt",
// "free stmt 1", "endtran 1".
std::vector<std::string>& recorded();
// The vector; get_answer is what attribute reads answer.
odbc_vector* recording_vector();
void set_get_answer(uint32_t value);

}  // namespace settings_test
