/*
 * Drives the engine the way the host does, for the integration tests. A library_session starts the
 * host, loads the engine and keeps its ops table, then connects a library from DSN options and
 * opens table cursors from read requests. On destruction it disconnects, shuts the engine down,
 * stops the host, and fails the test if the host counted any misuse meanwhile. run_sql sets up
 * data through its own ODBC link, apart from the engine, and trace_calls_entered counts the calls
 * recorded in a trace file.
 */
#include "tests/integration/read_road_fixture.h"

#include <fstream>

#include "platform/host/standin.h"
#include "tests/support/odbc_libraries.h"

namespace readroad {

std::string libname_options(const testenv::dsn_info& d, const std::string& more) {
    std::string text = "DB=" + d.dsn;
    // For dsn "pg", uid "u", pwd "p" and more "AUTOCOMMIT=YES" this gives DB=pg UID=u PWD="p"
    // AUTOCOMMIT=YES; with an empty uid, neither UID nor PWD is added.
    if (!d.uid.empty()) text += " UID=" + d.uid + " PWD=\"" + d.pwd + "\"";
    if (!more.empty()) text += " " + more;
    return text;
}

library_session::library_session(const standin::host_options& options) {
    testenv::keep_odbc_installer_loaded();
    // The baseline is taken before the host starts, so misuse counted during start and stop both
    // reach the destructor's check.
    misuse_before_ = standin::misuse_total();
    if (!standin::host_start(options)) {
        ADD_FAILURE() << "host did not start";
        return;
    }
    blocks_at_start = standin::blocks_outstanding();
    const int32_t rc = standin::load_engine("KESTRION", false, &request_, &status_word_, &module_);
    if (rc != 0) {
        ADD_FAILURE() << "engine did not load: " << rc;
        return;
    }
    ops_ = engine_ops_of(request_.engine_interface);
}

library_session::~library_session() {
    disconnect();
    if (module_) standin::shutdown_engine(request_.vector, module_);
    standin::host_stop();
    // A block freed with the wrong size or into the wrong pool, or any
    // other misuse the host counts (its stop included), fails the test.
    EXPECT_EQ(standin::misuse_total() - misuse_before_, 0) << "misuse of the host";
}

int32_t library_session::connect(const testenv::dsn_info& d, const std::string& more) {
    return connect_options(libname_options(d, more));
}

int32_t library_session::connect_options(const std::string& text) {
    // A second connect first releases the previous library. If connect_library fails, library_
    // stays set with connected_ false, so disconnect only releases it.
    disconnect();
    int32_t rc = ops_->library_options(vector(), text.data(), static_cast<int32_t>(text.size()), 0, &library_);
    if (rc != 0) return rc;
    rc = ops_->connect_library(vector(), library_);
    connected_ = rc == 0;
    return rc;
}

void library_session::disconnect() {
    if (!library_) return;
    if (connected_) {
        EXPECT_EQ(ops_->disconnect_library(vector(), library_), 0);
    }
    ops_->release_library(vector(), library_);
    library_ = nullptr;
    connected_ = false;
}

int64_t trace_calls_entered(const std::string& trace_file, const std::string& name) {
    std::ifstream in(trace_file);
    int64_t n = 0;
    const std::string want = "ENTER " + name;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.rfind(want);
        // Only a line that ends with the name counts: for "next", "... ENTER next" counts but "...
        // ENTER next_row" does not.
        n += at != std::string::npos && at + want.size() == line.size();
    }
    return n;
}

void library_session::run_sql(const testenv::dsn_info& d, const std::vector<std::string>& statements) {
    testenv::odbc_link link(d);
    ASSERT_TRUE(link.ok) << d.name;
    SQLHSTMT s = link.new_stmt();
    for (const std::string& sql : statements) link.exec(s, sql);
}

int32_t library_session::open(const std::string& table, const std::string& dataset,
                              const std::vector<std::string>& columns, uint32_t flags, table_cursor** out) {
    // The pointers borrow from columns, which outlives open_table; an empty list passes null with
    // a count of zero.
    std::vector<const char*> names;
    for (const std::string& c : columns) names.push_back(c.c_str());
    read_request request{};
    request.table = table.data();
    request.table_length = static_cast<int32_t>(table.size());
    request.dataset_options = dataset.data();
    request.dataset_length = static_cast<int32_t>(dataset.size());
    request.columns = names.empty() ? nullptr : names.data();
    request.column_count = static_cast<int32_t>(names.size());
    request.flags = flags;
    return ops_->open_table(vector(), library_, &request, out);
}

}  // namespace readroad
