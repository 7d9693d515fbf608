// The test set-up without its servers, as the demo runs it: it starts no
// server, and a folder whose servers were set up before keeps their data
// sources, so a demo run beside a test run leaves the tests' sources alone.
// With its servers: two folders set up at once beside each other both come
// up, with a TMPDIR their servers cannot write; a failed step says why and
// where its log is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the set-up with `settings` (shell assignments) before it; its
// output goes to `output` when one is named.
int set_up(const std::string& settings, const std::string& arguments, const fs::path& output = "/dev/null") {
    const std::string command = settings + " bash '" KESTRION_SOURCE_DIR "/tools/test-env/setup.sh' " + arguments +
                                " >'" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int set_up_without_servers(const fs::path& dir) {
    return set_up("KESTRION_ENV_DIR='" + dir.string() + "'", "--no-postgres --no-mariadb");
}

// A folder of this test's own, removed (its servers stopped) at the end.
struct env_folder {
    fs::path dir;
    explicit env_folder(const std::string& name)
        : dir(fs::path(testing::TempDir()) / ("kst_" + name + "_" + std::to_string(getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~env_folder() {
        set_up("KESTRION_ENV_DIR='" + dir.string() + "'", "--stop");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    env_folder(const env_folder&) = delete;
    env_folder& operator=(const env_folder&) = delete;
};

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

TEST(TestEnvSetup, TwoFoldersSetUpAtOnceBothComeUpWithATmpdirTheirServersCannotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "the set-up runs its servers as their own users: root only";
    env_folder first("setup_a"), second("setup_b");
    // Only root may write here; the servers run as postgres and mysql.
    const fs::path closed = first.dir / "closed_tmp";
    fs::create_directories(closed);
    fs::permissions(closed, fs::perms::owner_all);
    // Both asked for the same ports, apart from the suite's own servers and
    // below the range the system hands out to client sockets (32768 on):
    // each sees them free, one binds first, and the other must move past
    // the port it lost instead of failing and keeping it.
    const int base = 24000 + static_cast<int>(getpid() % 2000) * 4;
    auto run = [&](const env_folder& f, int port) {
        return set_up("TMPDIR='" + closed.string() + "' KESTRION_ENV_DIR='" + f.dir.string() +
                          "' KESTRION_PG_PORT=" + std::to_string(port) +
                          " KESTRION_MARIA_PORT=" + std::to_string(port + 1),
                      "", f.dir / "setup.out");
    };
    auto a = std::async(std::launch::async, run, std::cref(first), base);
    auto b = std::async(std::launch::async, run, std::cref(second), base);
    const int a_status = a.get(), b_status = b.get();
    EXPECT_EQ(a_status, 0) << text_of(first.dir / "setup.out");
    EXPECT_EQ(b_status, 0) << text_of(second.dir / "setup.out");
    for (const env_folder* f : {&first, &second}) {
        const std::string env = text_of(f->dir / "env.sh");
        EXPECT_NE(env.find("KESTRION_TEST_PG_DSN"), std::string::npos) << env;
        EXPECT_NE(env.find("KESTRION_TEST_MARIA_DSN"), std::string::npos) << env;
    }
    // Four servers, four ports, each the one its folder keeps.
    std::set<std::string> ports;
    for (const env_folder* f : {&first, &second})
        for (const char* name : {"pg_port", "maria_port"}) ports.insert(text_of(f->dir / name));
    EXPECT_EQ(ports.size(), 4u);
    // A set-up run again on a folder whose servers run keeps them.
    EXPECT_EQ(run(first, base), 0) << text_of(first.dir / "setup.out");
    EXPECT_TRUE(fs::is_empty(closed));
}

TEST(TestEnvSetup, AFailedStepSaysWhyAndWhereItsLogIs) {
    if (geteuid() != 0) GTEST_SKIP() << "the set-up runs its servers as their own users: root only";
    env_folder f("setup_fail");
    const fs::path missing = f.dir / "no_such_bin";
    const fs::path output = f.dir / "setup.out";
    EXPECT_EQ(set_up("KESTRION_ENV_DIR='" + f.dir.string() + "' KESTRION_PG_BIN='" + missing.string() + "'",
                     "--no-mariadb", output),
              1);
    const std::string said = text_of(output);
    EXPECT_NE(said.find("initdb"), std::string::npos) << said;
    EXPECT_NE(said.find((f.dir / "initdb.log").string()), std::string::npos) << said;
    // The cause, from the log.
    EXPECT_NE(said.find(missing.string()), std::string::npos) << said;
}

}  // namespace
