// A library with neither DB nor a connection string connects through
// SQLConnect with empty names, which the driver manager gives to its
// [Default] data source. The case runs in a process of its own with ini
// files of its own: unixODBC keeps what it read of the ini files for the
// life of the process, and with a [Default] source every unknown data
// source name of the other tests would reach it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/integration/connect_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs in the child: a failure is told on stderr and in the exit code.
[[noreturn]] void finish(bool ok, const std::string& why) {
    if (!ok) std::fprintf(stderr, "default source: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

class DefaultSource : public connect_test::engine_host {
protected:
    void SetUp() override {}     // the child starts the host itself
    void TearDown() override {}  // and checks what it leaves

    // The [Default] source is an SQLite database in a folder of the child's
    // own; the drivers are those the test environment registered.
    [[noreturn]] void connect_without_names() {
        ::alarm(60);  // watchdog: a hang ends the child, and the check fails
        const char* sysini = std::getenv("ODBCSYSINI");
        if (!sysini) finish(false, "ODBCSYSINI is not set (source the test environment)");
        const fs::path dir = fs::temp_directory_path() / ("kst_default_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path database = dir / "default.sqlite";
        std::ofstream(dir / "odbcinst.ini") << read_all(fs::path(sysini) / "odbcinst.ini");
        std::ofstream(dir / "odbc.ini") << "[Default]\nDriver = SQLite3\nDatabase = " << database.string() << "\n";
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);

        engine_host::SetUp();
        standin::trace_switch(TRACE_ODBC_CALLS, true);
        conn_block* lib = library("");
        if (!lib) finish(false, "no library");
        const int32_t rc = ops_->connect_library(vector(), lib);
        if (rc != 0) finish(false, "connect answered " + std::to_string(rc) + ": " + lib->error.diag_text);
        bool sqlconnect = false, driverconnect = false;
        for (const std::string& line : standin::trace_take()) {
            sqlconnect = sqlconnect || line.find("ENTER SQLConnect") != std::string::npos;
            driverconnect = driverconnect || line.find("SQLDriverConnect") != std::string::npos;
        }
        const dbconstr* rec = record(lib);
        const bool sqlite = rec && rec->dbms_info && std::string(rec->dbms_info->dbms_name).starts_with("SQLite");
        const bool made = fs::exists(database);
        const int32_t disconnected = ops_->disconnect_library(vector(), lib);
        ops_->release_library(vector(), lib);
        standin::shutdown_engine(request_.vector, module_);
        const bool no_leak = standin::blocks_outstanding() == blocks_;
        standin::host_stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
        if (!sqlconnect || driverconnect) finish(false, "the connect did not go through SQLConnect alone");
        if (!sqlite) finish(false, "the source reached is not SQLite");
        if (!made) finish(false, "the [Default] database was not opened");
        if (disconnected != 0) finish(false, "disconnect answered " + std::to_string(disconnected));
        finish(no_leak, "pool blocks left over");
    }
};

TEST_F(DefaultSource, NoDataSourceAndNoConnectStringReachTheDefaultSource) {
    // The child registers the drivers of the test environment, SQLite's among them.
    KST_REQUIRE_DSN(sqlite, testenv::source::sqlite);
    (void)sqlite;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(connect_without_names(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
