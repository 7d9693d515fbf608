// The connection string other host components get, after a real NOPROMPT
// connect on each driver: the completed connection string the driver
// handed back, whole, then the catalog, and nothing after the text.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "host/host_objects.h"
#include "host/info_records.h"
#include "tests/integration/read_road_fixture.h"

namespace {

using testenv::source;
using dugetinfo_fn = int32_t (*)(dbms_vector*, library_request*, int32_t, info_answer*);
// Slot index that op<dugetinfo_fn> uses to fetch the info call from the engine vector.
constexpr int SLOT_DUGETINFO = 21;

// Copies UTF-16 units one by one: units below 0x80 keep their value and any other becomes '?', so
// the comparisons below hold only for ASCII text.
std::string narrow(const char16_t* text, int32_t units) {
    std::string out;
    for (int32_t i = 0; i < units; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

// What the driver completes the connect string to, asked of it directly.
std::string completed(const std::string& in) {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    // ODBC 3 behaviour is set on the environment before the connection handle is allocated, as the
    // driver manager requires. The connection is dropped at once, since only the completed string
    // is wanted.
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLCHAR out[2048] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out, &length,
                                          SQL_DRIVER_NOPROMPT);
    EXPECT_TRUE(SQL_SUCCEEDED(rc));
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length));
}

TEST(ConnectExportReal, NopromptExportCarriesTheCompletedStringWholeThenTheCatalog) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        std::string conn = "DSN=" + d.dsn;
        if (!d.uid.empty()) conn += ";UID=" + d.uid + ";PWD=" + testenv::connect_value(d.pwd);
        std::string doubled;
        // The string goes inside NOPROMPT="...", so each double quote is doubled: a"b becomes
        // a""b.
        for (char c : conn) doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
        readroad::library_session s;
        ASSERT_EQ(s.connect_options("NOPROMPT=\"" + doubled + "\""), 0);

        // The request pairs the library with an eight-character catalog, ZOR padded with five
        // blanks; the exported text ends in CATALOG=ZOR without them.
        library_request request{s.library(), {'Z', 'O', 'R', ' ', ' ', ' ', ' ', ' '}};
        info_answer answer{};
        ASSERT_EQ(s.vector()->op<dugetinfo_fn>(SLOT_DUGETINFO)(s.vector(), &request, 1, &answer), 0);
        const std::string full = narrow(answer.full_text, answer.full_length);
        const std::string inner = narrow(answer.inner_text, answer.inner_length);
        // The answer's block goes back to the library's pool only after both texts have been
        // copied out of it.
        pool_free(s.library()->pool, answer.block, EXPORT_BLOCK_BYTES);

        EXPECT_EQ(full.find('\0'), std::string::npos);
        EXPECT_EQ(full, "DRIVER=SQL;CONOPTS=(DRIVER=MSSQLSVR;CONOPTS=(" + completed(conn) + ");CATALOG=ZOR)");
        // The first 20 characters are DRIVER=SQL;CONOPTS=( and the last is the closing
        // parenthesis. The inner text is therefore the middle, 21 characters shorter:
        // DRIVER=MSSQLSVR;CONOPTS=(...);CATALOG=ZOR.
        EXPECT_EQ(inner, full.substr(20, full.size() - 21));
    });
}

}  // namespace
