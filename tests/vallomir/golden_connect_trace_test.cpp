// Golden traces of the environment allocation and of the connects, compared
// line by line with handles and addresses masked: 0x{N} marks the Nth
// distinct address. The names and lengths of the test's data source fill
// the {...} fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "odbclayer/trc_handles.h"
#include "tests/vallomir/traced_fixture.h"

namespace {

using lines = std::vector<std::string>;

// 0x{1} is the address passed to receive the handle and 0x{2} the handle stored there, shown in
// parentheses on exit. Setting SQL_ATTR_ODBC_VERSION and freeing then refer to that handle.
constexpr char k_environment[] = R"(
SQLSRV: ENTER SQLAllocHandle
                              1 <SQL_HANDLE_ENV>
             0x0000000000000000
             0x{1}
SQLSRV: EXIT SQLAllocHandle with return code 0 (SQL_SUCCESS)
                              1 <SQL_HANDLE_ENV>
             0x0000000000000000
             0x{1} (0x{2})
SQLSRV: ENTER SQLSetEnvAttr
             0x{2}
                            200 <SQL_ATTR_ODBC_VERSION>
             0x0000000000000003
                             -6
SQLSRV: EXIT SQLSetEnvAttr with return code 0 (SQL_SUCCESS)
             0x{2}
                            200 <SQL_ATTR_ODBC_VERSION>
             0x0000000000000003
                             -6
SQLSRV: ENTER SQLFreeHandle
                              1 <SQL_HANDLE_ENV>
             0x{2}
SQLSRV: EXIT SQLFreeHandle with return code 0 (SQL_SUCCESS)
                              1 <SQL_HANDLE_ENV>
             0x{2}
)";

// A connect with a password: the password is neither shown nor measured.
constexpr char k_connect[] = R"(
SQLSRV: ENTER SQLConnect
             0x{1}
             0x{2} {DSN}
{DSN_LEN}
             0x{3} {UID}
{UID_LEN}
             0x0000000000000000 [       0] XXXXXXX
                              0
SQLSRV: EXIT SQLConnect with return code {RC}
             0x{1}
             0x{2} {DSN}
{DSN_LEN}
             0x{3} {UID}
{UID_LEN}
             0x0000000000000000 [       0] XXXXXXX
                              0
)";

constexpr char k_disconnect[] = R"(
SQLSRV: ENTER SQLDisconnect
             0x{1}
SQLSRV: EXIT SQLDisconnect with return code 0 (SQL_SUCCESS)
             0x{1}
)";

// A driver connect: both connect strings masked, no window, no prompt.
constexpr char k_driver_connect[] = R"(
SQLSRV: ENTER SQLDriverConnect
             0x{1}
             0x0000000000000000
             0x{2} XXXXXXX
                             -3  SQL_NTS
             0x{3}
{CAPACITY}
             0x{4}
                              0 <SQL_DRIVER_NOPROMPT>
SQLSRV: EXIT SQLDriverConnect with return code {RC}
             0x{1}
             0x0000000000000000
             0x{2} XXXXXXX
                             -3  SQL_NTS
             0x{3} XXXXXXX
{CAPACITY}
             0x{4}  [{OUT_LEN}]
                              0 <SQL_DRIVER_NOPROMPT>
)";

// Produces the layout of a traced number line: fifteen spaces, then the value right-aligned in
// sixteen columns, so 3 ends with fifteen more spaces and "3".
std::string number_line(int64_t n) {
    char b[64];
    std::snprintf(b, sizeof b, "               %16lld", static_cast<long long>(n));
    return b;
}
// "abc" becomes "[       3] \"abc\"": the length in eight columns, then the quoted text.
std::string text_field(const std::string& s) {
    char b[32];
    std::snprintf(b, sizeof b, "[%8d] ", static_cast<int>(s.size()));
    return b + ("\"" + s + "\"");
}

// Every occurrence of each field is replaced, field by field in the given order, after the golden
// text is split into lines.
lines filled(const char* text, const std::vector<std::pair<std::string, std::string>>& fields) {
    lines out = tt::golden(text);
    for (auto& line : out)
        for (const auto& [field, value] : fields)
            for (size_t at; (at = line.find(field)) != std::string::npos;) line.replace(at, field.size(), value);
    return out;
}

// The host and the diagnostic record are fresh for each test and shared by all calls within it.
class GoldenTrace : public testing::Test {
protected:
    tt::traced_host host;
    vt::narrow_diag diag;
};

TEST_F(GoldenTrace, EnvironmentAllocation) {
    SQLHENV env = nullptr;
    ASSERT_EQ(trc_sqlallochandle_env(&env, &diag.rec), SQL_SUCCESS);
    ASSERT_EQ(trc_sqlfreehandle_env(env, &diag.rec), SQL_SUCCESS);
    EXPECT_EQ(tt::masked(standin::trace_take()), tt::golden(k_environment));
}

TEST_F(GoldenTrace, ConnectWithAPassword) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    // The password must be nonempty, or the check that no line contains it would prove nothing.
    ASSERT_FALSE(d.pwd.empty());
    const std::vector<std::pair<std::string, std::string>> names = {
        {"{DSN}", text_field(d.dsn)},
        {"{DSN_LEN}", number_line(static_cast<int64_t>(d.dsn.size()))},
        {"{UID}", text_field(d.uid)},
        {"{UID_LEN}", number_line(static_cast<int64_t>(d.uid.size()))}};
    // Copies the shared names so each expectation gets its own return-code field.
    auto with_rc = [&](const char* rc) {
        auto fields = names;
        fields.push_back({"{RC}", rc});
        return fields;
    };
    vt::environment env;
    // Each connect uses a new connection handle from the same environment.
    auto connect = [&](const std::string& password) {
        SQLHDBC dbc = env.new_dbc();
        const int32_t rc = trc_sqlconnect(host.conn(), env.env, dbc, d.uid.c_str(), static_cast<int32_t>(d.uid.size()),
                                          password.c_str(), static_cast<int32_t>(password.size()), d.dsn.c_str(),
                                          static_cast<int32_t>(d.dsn.size()), &diag.rec);
        return std::make_pair(rc, dbc);
    };

    auto [rc, dbc] = connect(d.pwd);
    ASSERT_EQ(rc, SQL_SUCCESS) << diag.str();
    ASSERT_EQ(trc_sqldisconnect(dbc, &diag.rec), SQL_SUCCESS);
    lines expected = filled(k_connect, with_rc("0 (SQL_SUCCESS)"));
    // The disconnect is traced straight after the connect, so its lines are expected to follow in
    // the same take.
    for (auto& line : tt::golden(k_disconnect)) expected.push_back(line);
    EXPECT_EQ(tt::masked(standin::trace_take()), expected);

    // A refused password: the diagnostics follow the argument lines.
    std::tie(rc, dbc) = connect(d.pwd + "-wrong");
    ASSERT_EQ(rc, SQL_ERROR);
    expected = filled(k_connect, with_rc("-1 (SQL_ERROR)"));
    // After a refused connect the trace has one more line, the captured diagnostic, after the exit
    // arguments.
    expected.push_back(tt::diag_line(diag));
    const lines traced = standin::trace_take();
    EXPECT_EQ(tt::masked(traced), expected);
    // The last traced line carries the server's refusal message.
    EXPECT_NE(traced.back().find("password authentication failed"), std::string::npos) << traced.back();
    // The raw trace, before masking, must never contain the correct password, even though a wrong
    // one derived from it was sent.
    for (const auto& line : traced) EXPECT_EQ(line.find(d.pwd), std::string::npos) << line;
    // Only succeeds once no connection is left open on the environment.
    EXPECT_TRUE(env.release_if_no_connection_left());
}

TEST_F(GoldenTrace, DriverConnectWithAConnectString) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    vt::environment env;
    const std::string connect = d.connect_string();
    // 1024 holds the whole completed connect string; 16 cuts it, which the trace must echo as
    // success with information.
    for (int32_t capacity : {1024, 16}) {
        SCOPED_TRACE(capacity);
        SQLHDBC dbc = env.new_dbc();
        char out[1024];
        SQLSMALLINT out_length = 0;
        // A prompt is asked for; without a window none is allowed.
        const int32_t rc = trc_sqldriverconnect(host.conn(), env.env, dbc, connect.c_str(), out, capacity, &out_length,
                                                SQL_DRIVER_PROMPT, &diag.rec);
        char length_field[32];
        // The reported output length is printed in sixteen columns, as the trace shows it inside
        // the brackets.
        std::snprintf(length_field, sizeof length_field, "%16d", out_length);
        lines expected =
            filled(k_driver_connect, {{"{CAPACITY}", number_line(capacity)},
                                      {"{OUT_LEN}", length_field},
                                      {"{RC}", rc == 0 ? "0 (SQL_SUCCESS)" : "1 (SQL_SUCCESS_WITH_INFO)"}});
        // A cut completed string: success with information, echoed.
        if (capacity == 16) {
            ASSERT_EQ(rc, SQL_SUCCESS_WITH_INFO);
            expected.push_back(tt::diag_line(diag));
        } else {
            ASSERT_EQ(rc, SQL_SUCCESS) << diag.str();
        }
        const lines traced = standin::trace_take();
        EXPECT_EQ(tt::masked(traced), expected);
        for (const auto& line : traced) {
            EXPECT_EQ(line.find(d.pwd), std::string::npos) << line;
            // Neither the password nor the data source key may appear, so the connect strings must
            // be masked in every line.
            EXPECT_EQ(line.find("DSN="), std::string::npos) << line;
        }
        ASSERT_EQ(trc_sqldisconnect(dbc, &diag.rec), SQL_SUCCESS);
        // The disconnect lines are drained so the next capacity starts with an empty trace.
        standin::trace_take();
    }
}

}  // namespace
