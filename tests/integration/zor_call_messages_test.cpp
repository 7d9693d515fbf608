// Each failure's message is its own call's and names its cause: a statement
// the session's text cannot be converted for (which byte, where), a cursor
// type the driver refused (not a prepare that was never tried), never the
// text of an earlier call.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/test_dsn.h"

namespace {

using testenv::source;

struct message_case {
    source kind;
    std::string args;  // after "zor "; LIB stands for the library options
    std::vector<std::string> said;
    std::vector<std::string> not_said;
};

TEST(ZorCallMessages, EachFailureNamesItsOwnCause) {
    const std::string bad_name = "select 1 as \"a\xff" "b\"";
    const message_case cases[] = {
        // psqlODBC's Unicode driver and MariaDB's take the statement as UTF-16.
        {source::pg_unicode, "sql LIB " + zor_test::shell_quoted(bad_name),
         {"the byte 0xFF at byte 15 is no UTF-8 character", "(SQLSTATE 22018)"},
         {"Prepare error:  SQL", "native"}},
        {source::mariadb, "sql LIB " + zor_test::shell_quoted("select 1 as a\xff" "b"),
         {"the byte 0xFF at byte 14 is no UTF-8 character"},
         {"Prepare error:  SQL"}},
        // MariaDB keeps a static cursor: the option is refused as such, before
        // any statement is prepared.
        {source::mariadb, "read LIB zcm_no_such_table CURSOR_TYPE=KEYSET_DRIVEN",
         {"The cursor type could not be set", "SQL_CURSOR_STATIC"},
         {"Prepare error"}},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::optional<testenv::dsn_info> d = testenv::find(c.kind);
        if (!d) continue;
        std::string args = c.args;
        args.replace(args.find("LIB"), 3, zor_test::libname(*d));
        const auto r = zor_test::run_zor(args);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        for (const std::string& s : c.said) EXPECT_NE(r.output.find(s), std::string::npos) << s << " in\n" << r.output;
        for (const std::string& s : c.not_said)
            EXPECT_EQ(r.output.find(s), std::string::npos) << s << " in\n" << r.output;
    }
}

}  // namespace
