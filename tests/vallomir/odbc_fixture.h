// What the vallomir unit tests share: the session the module sees, diag
// records over exactly-sized heap buffers, and real ODBC connections made
// with plain ODBC calls (never through the code under test).
#pragma once
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/encodings.h"
#include "odbclayer/odbc_vector.h"
#include "tests/support/test_dsn.h"

namespace vt {

// ---- the session -----------------------------------------------------------
// Hands vallomir's mcn_main a host_vector whose locale record says what the
// test wants; the capture and the wrappers read nothing else of it.
void set_session(int32_t encoding, bool multibyte);
void set_session_without_locale();
// Wide ODBC calls convert through the process locale: make it UTF-8.
void use_utf8_process_locale();

// ---- diag records ----------------------------------------------------------
// A zeroed diag_record whose text buffer is a heap block of exactly `units`
// units, so a write past the limit is caught by AddressSanitizer.
template <typename Unit>
struct diag_buffer {
    diag_record rec{};
    std::unique_ptr<Unit[]> text;
    size_t units;
    int32_t length = -7;  // untouched marker

    explicit diag_buffer(size_t n = DIAG_TEXT_LIMIT) : text(new Unit[n]), units(n) {
        for (size_t i = 0; i < n; ++i) text[i] = static_cast<Unit>('#');
        rec.msg_text = text.get();
        rec.msg_length = &length;
    }
    diag_buffer(const diag_buffer&) = delete;
    diag_buffer& operator=(const diag_buffer&) = delete;

    // The text up to its terminator (all units when there is none).
    std::basic_string<Unit> str() const {
        size_t n = 0;
        while (n < units && text[n] != 0) ++n;
        return std::basic_string<Unit>(text.get(), n);
    }
    bool untouched() const { return length == -7 && text[0] == static_cast<Unit>('#'); }
    // Emptied at a call's entry: no earlier call's text is left.
    bool cleared() const { return length == 0 && text[0] == 0; }
};
using narrow_diag = diag_buffer<char>;
using wide_diag = diag_buffer<char16_t>;

std::string entry_text(const diag_entry& e);
std::string sqlstate_of(const diag_record& r);
std::u16string widen(const std::string& ascii);
std::u16string utf16_of(const std::string& utf8);

// ---- ODBC helpers ----------------------------------------------------------
inline SQLCHAR* sqlc(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }
inline SQLCHAR* sqlc(std::string& s) { return reinterpret_cast<SQLCHAR*>(s.data()); }
inline SQLWCHAR* sqlw(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

// The messages a handle holds now, read with a buffer large enough for any.
struct raw_diag {
    std::string sqlstate;
    int32_t native;
    std::string message;
};
std::vector<raw_diag> diagnostics_of(SQLSMALLINT handle_type, SQLHANDLE handle);
std::string first_message(SQLSMALLINT handle_type, SQLHANDLE handle);
// A message as the capture leaves it in a single-byte session.
std::string without_line_breaks(std::string s);

// An ODBC 3 environment of its own.
struct environment {
    SQLHENV env = SQL_NULL_HENV;
    environment();
    ~environment();
    environment(const environment&) = delete;
    environment& operator=(const environment&) = delete;
    // An allocated connection handle that is not connected (the caller frees it).
    SQLHDBC new_dbc();
    // Frees the environment if it has no connection handle left, which is
    // how a test sees that a connection handle was freed (the driver manager
    // may read a freed handle's memory to validate it, so the handle itself
    // is never used again).
    bool release_if_no_connection_left();
};

// A connection to one of the test data sources. Tables made through
// new_table are dropped and statements freed when it ends.
class connection {
public:
    explicit connection(const testenv::dsn_info& d);
    ~connection();
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    bool ok() const { return connected_; }
    SQLHENV env() const { return env_.env; }
    SQLHDBC dbc() const { return dbc_; }
    testenv::source kind() const { return kind_; }

    SQLHSTMT new_stmt();
    // Runs the statement on a statement of its own; a failure fails the test.
    void exec(const std::string& sql);
    // A fresh table name for this test, dropped at the end.
    std::string new_table(const std::string& stem);
    // Rows of a one-column query, as text.
    std::vector<std::string> column_values(const std::string& sql);

private:
    environment env_;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    testenv::source kind_;
    std::vector<SQLHSTMT> stmts_;
    std::vector<std::string> tables_;
};

// The data source's connect string with another password.
std::string connect_string_with_password(const testenv::dsn_info& d, const std::string& password);


}  // namespace vt

// Binds `conn` to a connection to the data source, skipping (failing in CI)
// when it is not configured, failing when the connect fails.
#define VT_CONNECT(conn, kind)         \
    KST_REQUIRE_DSN(conn##_dsn, kind); \
    ::vt::connection conn(conn##_dsn); \
    ASSERT_TRUE(conn.ok()) << "connect to " << conn##_dsn.name << " failed"

// Inside a testenv::for_each_source body: a connection to the source `d`;
// a failed connect ends that source's run.
#define VT_CONNECT_TO(conn, d)   \
    ::vt::connection conn(d); \
    ASSERT_TRUE(conn.ok()) << "connect to " << (d).name << " failed"
