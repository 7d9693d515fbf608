// A loaded engine with one connected library, and the tables of its data
// source that a read-road test makes: the stand-in host, kestrion with
// vallomir, a library connected through DRAVELLO's host-facing operations,
// and a plain driver-manager connection that creates and drops the test's
// tables outside every service.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/dravello.h"
#include "platform/host/standin.h"
#include "tests/support/engine_session.h"
#include "tests/support/test_dsn.h"

namespace readroad {

std::string libname_options(const testenv::dsn_info& d, const std::string& more = "");

// The ODBC calls of one function in a trace file the host wrote (its
// trace_stream): the lines "...: ENTER name".
int64_t trace_calls_entered(const std::string& trace_file, const std::string& name);

class library_session {
public:
    // Starts the host (trace off) and loads the engine; connect() links a library.
    explicit library_session(const standin::host_options& options = {});
    ~library_session();
    library_session(const library_session&) = delete;
    library_session& operator=(const library_session&) = delete;

    // Connects a library of the data source with extra LIBNAME options; 0 or the status.
    int32_t connect(const testenv::dsn_info& d, const std::string& more = "");
    // Connects a library of these LIBNAME options as they stand.
    int32_t connect_options(const std::string& text);
    void disconnect();

    dbms_vector* vector() const { return request_.vector; }
    const engine_interface_ops* ops() const { return ops_; }
    conn_block* library() const { return library_; }

    // Runs each statement on the side connection (results ignored).
    void run_sql(const testenv::dsn_info& d, const std::vector<std::string>& statements);

    int32_t open(const std::string& table, const std::string& dataset, const std::vector<std::string>& columns,
                 uint32_t flags, table_cursor** out);

    int64_t blocks_at_start = 0;

private:
    engine_load_request request_{};
    int32_t status_word_ = 0;
    void* module_ = nullptr;
    const engine_interface_ops* ops_ = nullptr;
    conn_block* library_ = nullptr;
    bool connected_ = false;
    int64_t misuse_before_ = 0;
};

}  // namespace readroad
