// A stand-in host with the engine loaded through DRAVELLO, for tests that
// connect libraries to the real drivers; tear-down checks that no pool
// block is left.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "platform/host/standin.h"
#include "tests/support/odbc_libraries.h"
#include "tests/support/test_dsn.h"

namespace connect_test {

class engine_host : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver manager unloads the SQLite driver and its ini library
        // with it; kept loaded, that library's ini cache stays reachable.
        testenv::keep_odbc_installer_loaded();
        ASSERT_NE(standin::host_start({}), nullptr);
        blocks_ = standin::blocks_outstanding();
        ASSERT_EQ(standin::load_engine("KESTRION", false, &request_, &status_word_, &module_), 0);
        ops_ = engine_ops_of(request_.engine_interface);
    }
    void TearDown() override {
        standin::shutdown_engine(request_.vector, module_);
        EXPECT_EQ(standin::blocks_outstanding(), blocks_);
        standin::host_stop();
    }
    conn_block* library(const std::string& text) {
        conn_block* lib = nullptr;
        EXPECT_EQ(ops_->library_options(vector(), text.data(), static_cast<int32_t>(text.size()), 0, &lib), 0) << text;
        return lib;
    }
    dbms_vector* vector() const { return request_.vector; }
    engine_ctx* ctx() const { return static_cast<engine_ctx*>(vector()->slot(SLOT_ENG_PRIVATE)); }
    intptr_t count() const { return reinterpret_cast<intptr_t>(vector()->slot(SLOT_ENG_CONNECTION_COUNT)); }
    static dbconstr* record(conn_block* lib) { return static_cast<dbconstr*>(lib->pdbconstr); }

    engine_load_request request_{};
    int32_t status_word_ = 0;
    void* module_ = nullptr;
    const engine_interface_ops* ops_ = nullptr;
    int64_t blocks_ = 0;
};

// LIBNAME options that reach the data source with its user and password.
inline std::string options_for(const testenv::dsn_info& d) {
    std::string text = "DB=" + d.dsn;
    if (!d.uid.empty()) text += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
    return text;
}

}  // namespace connect_test
