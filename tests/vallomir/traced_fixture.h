// What the tests of the traced services share: the stand-in host with the
// ODBC call trace on and vallomir (linked in) entered, an engine vector
// that the stand-in DRAVELLO (loaded by the host, as the engine loads it)
// filled with its services, and a connection block over it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/driver_records.h"
#include "host/dravello.h"
#include "platform/host/standin.h"
#include "tests/vallomir/odbc_fixture.h"

namespace tt {

class traced_host {
public:
    traced_host();
    ~traced_host();
    traced_host(const traced_host&) = delete;
    traced_host& operator=(const traced_host&) = delete;

    bool ok() const { return vector_ != nullptr; }
    host_vector* hv() const { return hv_; }
    dbms_vector* vector() const { return vector_; }
    conn_block* conn() { return &conn_; }
    dbconstr* record() { return &record_; }
    // eng_flags bit 0x8: the connection lock around statement free and the
    // statement-attribute calls.
    void hold_conn_lock(bool on);

private:
    host_vector* hv_ = nullptr;
    void* dravello_ = nullptr;
    host_pool* pool_ = nullptr;
    dbms_vector* vector_ = nullptr;
    dbconstr record_{};
    conn_block conn_{};
};

// Every data source the environment configures; under CI a missing one
// fails the test (and is left out).
std::vector<testenv::dsn_info> configured_sources();

// The hooks that ran around one call, as DRAVELLO saw them.
std::vector<standin::hook_call> bracket(const dbms_vector* vector, const void* lock = nullptr);

// Trace lines with every handle and address masked: a 16-digit address
// becomes "0x{N}", N counting distinct addresses from 1 in the order they
// first appear, so a handle seen twice keeps its mark. Values below 0x10000
// (0 for null, small numbers in pointer lines) stay as they are.
std::vector<std::string> masked(const std::vector<std::string>& lines);
// The lines of a golden text, one per line of the text.
std::vector<std::string> golden(const char* text);

// The DIAG line of a connect: the captured text right-aligned in a field
// of the captured length (which counts the terminator).
std::string diag_line(const vt::narrow_diag& d);

// "0x" and the 16 hexadecimal digits of an address.
std::string address_text(const void* p);
// The pointer line of an address: 13 blanks, then its address text.
std::string pointer_line(const void* p);

// A connected handle of a test data source, made with plain ODBC so the
// code under test is not used to set up its own test.
struct plain_connection {
    vt::environment env;
    SQLHDBC dbc = SQL_NULL_HDBC;
    explicit plain_connection(const testenv::dsn_info& d);
    ~plain_connection();
    plain_connection(const plain_connection&) = delete;
    plain_connection& operator=(const plain_connection&) = delete;
    SQLHSTMT new_stmt();
};

}  // namespace tt
