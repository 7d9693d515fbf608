// The test set-up without its servers, as the demo runs it: it starts no
// server, and a folder whose servers were set up before keeps their data
// sources, so a demo run beside a test run leaves the tests' sources alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int set_up_without_servers(const fs::path& dir) {
    const std::string command = "KESTRION_ENV_DIR='" + dir.string() + "' bash '" KESTRION_SOURCE_DIR
                                "/tools/test-env/setup.sh' --no-postgres --no-mariadb >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TestEnvSetup, WithoutServersItStartsNoneAndKeepsTheSourcesOfServersSetUpBefore) {
    const fs::path dir = fs::path(testing::TempDir()) / ("kst_setup_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A folder never set up with a server: SQLite alone.
    ASSERT_EQ(set_up_without_servers(dir), 0);
    std::string ini = text_of(dir / "odbc" / "odbc.ini"), env = text_of(dir / "env.sh");
    EXPECT_NE(ini.find("[kst_sqlite]"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("[kst_pg]"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("[kst_maria]"), std::string::npos) << ini;
    EXPECT_EQ(env.find("KESTRION_TEST_MARIA_DSN"), std::string::npos) << env;

    // A folder whose servers were set up before (their ports and passwords
    // kept there): both data sources stay, on their ports.
    const auto put = [&dir](const char* name, const std::string& text) { std::ofstream(dir / name) << text; };
    put("pg_port", "55999\n");
    put("pg_password", "x; y}z\n");
    put("maria_port", "53999\n");
    put("maria_password", "x; y}z\n");
    put("maria_client.cnf", "[client]\n");
    ASSERT_EQ(set_up_without_servers(dir), 0);
    ini = text_of(dir / "odbc" / "odbc.ini");
    env = text_of(dir / "env.sh");
    for (const char* section : {"[kst_sqlite]", "[kst_pg]", "[kst_pgw]", "[kst_maria]"})
        EXPECT_NE(ini.find(section), std::string::npos) << section << "\n" << ini;
    EXPECT_NE(ini.find("Port = 55999"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Port = 53999"), std::string::npos) << ini;
    for (const char* name : {"KESTRION_TEST_PG_DSN=kst_pg", "KESTRION_TEST_MARIA_DSN=kst_maria",
                             "KESTRION_TEST_MARIA_CLIENT_CNF="})
        EXPECT_NE(env.find(name), std::string::npos) << name << "\n" << env;
    // Neither run made a server's data.
    EXPECT_FALSE(fs::exists(dir / "pgdata"));
    EXPECT_FALSE(fs::exists(dir / "mariadb"));
    // Nothing half-written is left beside the files.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".new."), std::string::npos) << entry.path();
    fs::remove_all(dir);
}

}  // namespace
