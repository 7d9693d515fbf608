// Logins that the data source's own client accepts, through UID= and PWD=:
// user names and passwords holding the characters of the connect-string
// syntax, blanks at their edges and letters past ASCII. The roles are made
// by the server's superuser; the client signs in with each first, so a case
// fails only where the client takes the login and zor does not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/test_dsn.h"

namespace {

std::string env_dir() {
    const char* dir = std::getenv("KESTRION_ENV_DIR");
    return dir && *dir ? dir : "/tmp/kestrion-test-env";
}
std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}
// A text for the shell between single quotes.
std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

struct login {
    std::string user, password;
    bool psqlodbc = true;  // psqlODBC sends a user name as written: no ';', no leading '{'
    bool mariadb = true;   // MariaDB trims the blanks at a user name's and a value's edges
};

const std::vector<login> k_logins = {
    {"zl_a}b", "pw1"},
    {"zl_e=q", "p}w=x"},
    {"zl_s;e", "p;w}x", false},
    {" zl_ed ", " pb ", true, false},
    {"{zl_br}", "{pw}", false},
    {"zl_ünï", "pä {s}s"},
};

// The PostgreSQL superuser's psql on the cluster's socket.
bool pg_admin(const std::string& sql) {
    const std::string file = testing::TempDir() + "zor_login_" + std::to_string(getpid()) + ".sql";
    std::ofstream(file) << sql;
    const int rc = run("chmod 644 " + shell_quoted(file) + " && runuser -u postgres -- psql -X -q -h " +
                       shell_quoted(env_dir() + "/pgdata") + " -p " + first_line(env_dir() + "/pg_port") +
                       " -d kestrion -v ON_ERROR_STOP=1 -f " + shell_quoted(file));
    std::remove(file.c_str());
    return rc == 0;
}
bool maria_admin(const std::string& sql) {
    return run("mariadb --no-defaults --socket=" + shell_quoted(env_dir() + "/mariadb/mysqld.sock") +
               " -u root -e " + shell_quoted(sql)) == 0;
}
std::string pg_literal(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}
std::string pg_name(const std::string& s) { return "\"" + s + "\""; }

// What zor sql prints for the user it signed in as, and its exit code.
zor_test::run_result zor_as(const std::string& dsn, const login& l, const std::string& query) {
    const std::string libname = "DB=" + dsn + " UID=\"" + l.user + "\" PWD=\"" + l.password + "\"";
    return zor_test::run_zor("sql " + shell_quoted(libname) + " " + shell_quoted(query));
}

TEST(ZorLogin, PostgresqlTakesEveryLoginPsqlTakes) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    (void)d;
    std::string make;
    for (const login& l : k_logins)
        make += "DROP ROLE IF EXISTS " + pg_name(l.user) + "; CREATE ROLE " + pg_name(l.user) + " LOGIN PASSWORD " +
                pg_literal(l.password) + ";\n";
    if (!pg_admin(make)) GTEST_SKIP() << "no superuser on the test server";
    const std::string port = first_line(env_dir() + "/pg_port");
    for (const login& l : k_logins) {
        SCOPED_TRACE("user [" + l.user + "] password [" + std::string(l.password.size(), '*') + "]");
        // The client's own sign-in: the oracle that the login is one.
        ASSERT_EQ(run("PGPASSWORD=" + shell_quoted(l.password) + " psql -X -h 127.0.0.1 -p " + port + " -U " +
                      shell_quoted(l.user) + " -d kestrion -c 'select 1'"),
                  0);
        if (!l.psqlodbc) continue;
        for (const char* dsn : {"kst_pg", "kst_pgw"}) {
            const auto r = zor_as(dsn, l, "select '[' || current_user || ']'");
            EXPECT_EQ(r.exit_code, 0) << dsn << ": " << r.output;
            EXPECT_NE(r.output.find("[" + l.user + "]"), std::string::npos) << dsn << ": " << r.output;
            EXPECT_EQ(r.output.find(l.password), std::string::npos) << dsn << ": the password is shown";
        }
    }
    std::string drop;
    for (const login& l : k_logins) drop += "DROP ROLE IF EXISTS " + pg_name(l.user) + ";\n";
    pg_admin(drop);
}

TEST(ZorLogin, MariadbTakesEveryLoginItsClientTakes) {
    KST_REQUIRE_DSN(d, testenv::source::mariadb);
    (void)d;
    std::string make;
    for (const login& l : k_logins) {
        const std::string user = "'" + l.user + "'@'%'";
        make += "DROP USER IF EXISTS " + user + "; CREATE USER " + user + " IDENTIFIED BY '" + l.password +
                "'; GRANT SELECT ON kestrion.* TO " + user + ";";
    }
    if (!maria_admin(make)) GTEST_SKIP() << "no root on the test server";
    const std::string port = first_line(env_dir() + "/maria_port");
    for (const login& l : k_logins) {
        if (!l.mariadb) continue;
        SCOPED_TRACE("user [" + l.user + "] password [" + std::string(l.password.size(), '*') + "]");
        ASSERT_EQ(run("mariadb --no-defaults -h 127.0.0.1 -P " + port + " -u " + shell_quoted(l.user) +
                      " --password=" + shell_quoted(l.password) + " kestrion -e 'select 1'"),
                  0);
        const auto r = zor_as("kst_maria", l, "select concat('[', current_user(), ']')");
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find("[" + l.user + "@%]"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(l.password), std::string::npos) << "the password is shown";
    }
    std::string drop;
    for (const login& l : k_logins) drop += "DROP USER IF EXISTS '" + l.user + "'@'%';";
    maria_admin(drop);
}

}  // namespace
