// Environment overrides, toolkit option look-up, named values, macro
// variables and GUIDs.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "host_test_support.h"

namespace {

using Values = HostTest;

struct env_answer {
    int32_t rc;
    std::string value;
    int32_t length;
};

env_answer getenv8(const host_vector* hv, const std::string& name) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    int32_t length = -1;
    int32_t rc = host_call<svc::getenv>(hv, name.data(), static_cast<int32_t>(name.size()), buf, 8, &length);
    return {rc, std::string(buf, rc == 0 ? static_cast<size_t>(std::min(length, 8)) : 0), length};
}

TEST_F(Values, EnvironmentOverridesComeFirst) {
    setenv("STANDIN_TEST_VAR", "process", 1);
    EXPECT_EQ(getenv8(hv, "STANDIN_TEST_VAR").value, "process");
    standin::env_set("STANDIN_TEST_VAR", "YES");
    env_answer a = getenv8(hv, "STANDIN_TEST_VAR");
    EXPECT_EQ(a.rc, 0);
    EXPECT_EQ(a.value, "YES");
    EXPECT_EQ(a.length, 3);
    standin::env_set("ZOR_ODBC_SQL_PT_GIVE_ERROR", "a value longer than eight");
    a = getenv8(hv, "ZOR_ODBC_SQL_PT_GIVE_ERROR");
    EXPECT_EQ(a.rc, 0);
    EXPECT_EQ(a.value, "a value ");
    EXPECT_EQ(a.length, 25);
    standin::env_unset("STANDIN_TEST_VAR");
    EXPECT_EQ(getenv8(hv, "STANDIN_TEST_VAR").rc, X_ENOTSET);
    EXPECT_EQ(getenv8(hv, "STANDIN_NEVER_SET").rc, X_ENOTSET);
    standin::env_clear();
    EXPECT_EQ(getenv8(hv, "STANDIN_TEST_VAR").value, "process");
    unsetenv("STANDIN_TEST_VAR");
}

std::u16string u16(const char* ascii) {
    std::u16string s;
    for (const char* p = ascii; *p; ++p) s.push_back(static_cast<char16_t>(*p));
    return s;
}

int32_t option_get(const host_vector* hv, const char* name, void* buffer, int64_t* length) {
    std::u16string n = u16(name);
    return hv->toolkit->ops->option_get(hv->toolkit, reinterpret_cast<const uint16_t*>(n.data()),
                                        static_cast<int32_t>(n.size()), 4, buffer, length);
}

TEST_F(Values, OptionLookUpReadsTheEnvironmentInUtf16AndTheSessionEncoding) {
    standin::env_set("USERNAME", "jos\xC3\xA9");
    int64_t length = 0;
    EXPECT_EQ(option_get(hv, "OSENV.USERNAME", nullptr, &length), TK_OPTION_NOFIT);
    EXPECT_EQ(length, 8);
    char16_t value[4];
    length = sizeof value;
    EXPECT_EQ(option_get(hv, "OSENV.USERNAME", value, &length), 0);
    EXPECT_EQ(std::u16string(value, 4), u"jos\u00e9");
    EXPECT_EQ(option_get(hv, "OSENV.HOMEPATH_NOT_SET_X", nullptr, &length), X_ENOTSET);

    int64_t encoding = 0;
    length = 8;
    EXPECT_EQ(option_get(hv, "QXNLS.PLX_SESSION_CEI", &encoding, &length), 0);
    EXPECT_EQ(encoding, 20);
    EXPECT_EQ(option_get(hv, "NOSUCH.OPTION", nullptr, &length), HOST_ENOTFOUND);
}

TEST_F(Values, NamedValuesAreKeptByScopeAndName) {
    EXPECT_EQ(host_call<svc::named_value_set>(hv, hv->task, 1, "DB2_HSTMT", 9, uint64_t{0xABCDEF}), 0);
    uint64_t value = 1;
    EXPECT_EQ(host_call<svc::named_value_get>(hv, hv->task, 2, "DB2_HSTMT", 9, &value, 0), 0);
    EXPECT_EQ(value, 0xABCDEFu);
    int other_scope = 0;
    EXPECT_EQ(host_call<svc::named_value_get>(hv, &other_scope, 2, "DB2_HSTMT", 9, &value, 0), 0);
    EXPECT_EQ(value, 0u);  // never set there
    host_call<svc::named_value_set>(hv, hv->task, 1, "DB2_HSTMT", 9, uint64_t{0});
    host_call<svc::named_value_get>(hv, hv->task, 2, "DB2_HSTMT", 9, &value, 0);
    EXPECT_EQ(value, 0u);
}

TEST_F(Values, MacroVariablesTextNumbersAndMissingValues) {
    void* symtab = host_call<svc::symtab_open>(hv, hv->task);
    ASSERT_NE(symtab, nullptr);
    char msg[128] = {};
    char* value = nullptr;
    int32_t length = 0;
    EXPECT_LT(host_call<svc::macro_get>(hv, symtab, "SQLSERVER_SQL_COMMENT", 21, &value, &length, 78, msg), 0);

    host_call<svc::macro_set_text>(hv, symtab, "sqlserver_sql_comment", 21, "/* hi */", 8, 71, msg);
    ASSERT_EQ(host_call<svc::macro_get>(hv, symtab, "SQLSERVER_SQL_COMMENT", 21, &value, &length, 78, msg), 0);
    EXPECT_EQ(std::string(value, static_cast<size_t>(length)), "/* hi */");
    EXPECT_EQ(standin::macro_values_outstanding(), 1);
    host_call<svc::symtab_free_value>(hv, symtab, value);
    EXPECT_EQ(standin::macro_values_outstanding(), 0);

    host_call<svc::macro_set_num>(hv, symtab, "SYSDB2_LAST_IDENTITY", 20, 42.0, 71, nullptr);
    std::string text;
    EXPECT_TRUE(standin::macro_lookup("sysdb2_last_identity", &text));
    EXPECT_EQ(text, "42");
    double d = 0;
    EXPECT_EQ(host_call<svc::macro_get_num>(hv, symtab, "SYSDB2_LAST_IDENTITY", 20, &d, 78, msg), 0);
    EXPECT_EQ(d, 42.0);

    // Set but missing ("." or blank): the missing value, no text; not a
    // number: the missing value with a conversion error; not set: negative.
    const auto is_missing = [](double v) { return std::isnan(v); };
    for (const char* missing : {".", "  "}) {
        standin::macro_set("P1", missing);
        msg[0] = 0;
        d = 0;
        EXPECT_EQ(host_call<svc::macro_get_num>(hv, symtab, "P1", 2, &d, 78, msg), 0) << missing;
        EXPECT_TRUE(is_missing(d));
        EXPECT_EQ(msg[0], 0);
    }
    standin::macro_set("P2", "12abc");
    d = 0;
    EXPECT_EQ(host_call<svc::macro_get_num>(hv, symtab, "P2", 2, &d, 78, msg), 0);
    EXPECT_TRUE(is_missing(d));
    EXPECT_NE(msg[0], 0);
    msg[0] = 0;
    EXPECT_LT(host_call<svc::macro_get_num>(hv, symtab, "P3_NOT_SET", 10, &d, 78, msg), 0);
    EXPECT_EQ(msg[0], 0);

    // The driver's writes are recorded for the host; the host's own are not.
    (void)standin::macro_written_take();
    host_call<svc::macro_set_num>(hv, symtab, "outb", 4, 1.0, 71, nullptr);
    host_call<svc::macro_set_text>(hv, symtab, "outa", 4, "x", 1, 71, nullptr);
    host_call<svc::macro_set_num>(hv, symtab, "OUTB", 4, 2.0, 71, nullptr);
    standin::macro_set("HOSTSIDE", "1");
    EXPECT_EQ(standin::macro_written_take(), (std::vector<std::string>{"OUTB", "OUTA"}));
    EXPECT_TRUE(standin::macro_written_take().empty());
}

TEST_F(Values, GuidsAreNewEachTime) {
    uint8_t a[16], b[16];
    EXPECT_EQ(hv->toolkit->ops->make_guid(hv->toolkit, a), 0);
    EXPECT_EQ(hv->toolkit->ops->make_guid(hv->toolkit, b), 0);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    EXPECT_EQ(a[6] >> 4, 4);
}

}  // namespace
