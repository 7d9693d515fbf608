// The loop over data sources that the driver tests share: every source that
// is set up runs, whatever happens to the others; a missing one fails the
// test in CI and is passed over outside it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_dsn.h"

namespace {

using testenv::source;

// Sets environment variables for one test and puts the old values back.
class environment_override {
public:
    // The old value is saved before every change; a null value unsets the variable.
    void set(const char* name, const char* value) {
        keep(name);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~environment_override() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    void keep(const char* name) {
        const char* v = std::getenv(name);
        saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Globals because EXPECT_FATAL_FAILURE and EXPECT_NONFATAL_FAILURE reject statements that use
// local non-static variables; g_ran records kinds in the order the body saw them.
std::vector<source> g_ran;
bool g_pg_fails = false;

void run_every_source() {
    // The kinds run in this order, so every expected vector follows it.
    testenv::for_each_source({source::pg_ansi, source::mariadb, source::sqlite}, [](const testenv::dsn_info& d) {
        g_ran.push_back(d.kind);
        // FAIL returns only from this lambda; for_each_source goes on with the next kind.
        if (g_pg_fails && d.kind == source::pg_ansi) FAIL() << "this source's run fails";  // and ends that run alone
    });
}

struct missing_case {
    const char* variable;
    const char* name;
    std::vector<source> others;
};

TEST(DataSourceLoop, AMissingSourceFailsInCiAndTheOthersStillRun) {
    g_pg_fails = false;
    for (const missing_case& c :
         {missing_case{"KESTRION_TEST_PG_DSN", "psqlODBC ANSI", {source::mariadb, source::sqlite}},
          missing_case{"KESTRION_TEST_MARIA_DSN", "MariaDB", {source::pg_ansi, source::sqlite}}}) {
        SCOPED_TRACE(c.name);
        environment_override env;
        env.set("KESTRION_TEST_SQLITE_DSN", "kst_sqlite_for_the_loop");
        env.set("KESTRION_TEST_PG_DSN", "kst_pg_for_the_loop");
        env.set("KESTRION_TEST_MARIA_DSN", "kst_maria_for_the_loop");
        // Only one source is removed; the others get names that need not exist, because the body
        // never connects.
        env.set(c.variable, nullptr);

        env.set("CI", "true");
        g_ran.clear();
        // In CI the missing source gives a non-fatal failure naming it, and the other two still
        // run.
        EXPECT_NONFATAL_FAILURE(run_every_source(), std::string("data source not configured in CI: ") + c.name);
        EXPECT_EQ(g_ran, c.others);

        // Outside CI the same two run without any failure; no skip happens, because at least one
        // source ran.
        env.set("CI", nullptr);
        g_ran.clear();
        run_every_source();
        EXPECT_EQ(g_ran, c.others);
    }
}

TEST(DataSourceLoop, AFailingSourceDoesNotStopTheNext) {
    environment_override env;
    env.set("KESTRION_TEST_SQLITE_DSN", "kst_sqlite_for_the_loop");
    env.set("KESTRION_TEST_PG_DSN", "kst_pg_for_the_loop");
    env.set("KESTRION_TEST_MARIA_DSN", "kst_maria_for_the_loop");
    g_ran.clear();
    g_pg_fails = true;
    // The captured fatal failure ends only pg_ansi's run; g_ran shows that mariadb and sqlite
    // still ran after it.
    EXPECT_FATAL_FAILURE(run_every_source(), "this source's run fails");
    g_pg_fails = false;
    EXPECT_EQ(g_ran, (std::vector<source>{source::pg_ansi, source::mariadb, source::sqlite}));
}

}  // namespace
