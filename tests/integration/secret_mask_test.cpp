// A failing test's text never shows a test data source's password: the
// test program runs itself on a test that fails with the password in its
// message and reads what it printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/test_dsn.h"

namespace {

std::string password_of(const char* variable) {
    const char* path = std::getenv(variable);
    std::ifstream in(path ? path : "");
    std::string line;
    std::getline(in, line);
    return line;
}

// Fails only when the outer test runs it.
TEST(SecretMask, FailsWithThePasswordInItsMessageWhenAsked) {
    if (!std::getenv("KESTRION_FAIL_WITH_PASSWORD")) return;
    ADD_FAILURE() << "connect DB=kst_maria PWD=\"" << password_of("KESTRION_TEST_MARIA_PWD_FILE") << "\" failed";
    SCOPED_TRACE("pg " + password_of("KESTRION_TEST_PG_PWD_FILE"));
    FAIL() << "and again";
}

TEST(SecretMask, AFailurePrintsTheMaskWhereThePasswordWas) {
    KST_REQUIRE_DSN(d, testenv::source::mariadb);
    (void)d;
    const std::string maria = password_of("KESTRION_TEST_MARIA_PWD_FILE"), pg = password_of("KESTRION_TEST_PG_PWD_FILE");
    ASSERT_FALSE(maria.empty());
    const std::string out_path = testing::TempDir() + "secret_mask_" + std::to_string(getpid()) + ".txt";
    const std::string command = "KESTRION_FAIL_WITH_PASSWORD=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=SecretMask.FailsWithThePasswordInItsMessageWhenAsked >'" +
                                out_path + "' 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ifstream in(out_path);
    const std::string printed((std::istreambuf_iterator<char>(in)), {});
    std::remove(out_path.c_str());
    EXPECT_NE(printed.find("PWD=\"XXXXXXX\" failed"), std::string::npos) << "(output not shown: it may hold a password)";
    EXPECT_EQ(printed.find(maria), std::string::npos) << "the MariaDB password is printed";
    if (!pg.empty()) {
        EXPECT_EQ(printed.find(pg), std::string::npos) << "the PostgreSQL password is printed";
    }
    EXPECT_NE(printed.find("and again"), std::string::npos);
}

}  // namespace
