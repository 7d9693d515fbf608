// What a user's values and options may do to the bulk loads, as zor runs
// them: a value cannot split the staged load's data file into rows, a
// storage name cannot lead out of the storage, the count printed is the
// count the table holds (rows rejected within BL_MAXERRORS named), the
// files a load keeps are named, and a BL_DATAFILE that exists is neither
// overwritten nor removed. What the table holds is asked of psql.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/integration/zor_run.h"
#include "tests/support/source_client.h"
#include "tests/support/test_dsn.h"

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

size_t files_under(const fs::path& p) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(p, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) ++n;
    return n;
}

bool has_table(const testenv::dsn_info& d, const std::string& table) {
    const auto rows = testenv::client_rows(d, "SELECT count(*) FROM pg_tables WHERE tablename = '" + table + "'");
    return !rows.empty() && rows[0] == "1";
}

// zor --emulate synapse write into the PostgreSQL data source, in a folder
// of its own: the storage, the sign-in's cache and the local data files.
// The suite signs in once.
class SynapseWrite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = fs::path(testing::TempDir()) / ("zli_synapse_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "work");
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    void SetUp() override {
        pg_ = testenv::find(testenv::source::pg_ansi);
        if (!pg_) {
            if (testenv::in_ci()) FAIL() << "data source not configured in CI: pg_ansi";
            GTEST_SKIP() << "no PostgreSQL data source";
        }
        if (!signed_in_) {
            const std::string file = csv("signin", "id\n1\n");
            // A table of its own: the suite's tests may run side by side.
            const auto pending = write("zli_signin_" + std::to_string(getpid()), file, "");
            std::smatch code;
            ASSERT_TRUE(std::regex_search(pending.output, code, std::regex("zor signin ([A-Z0-9-]+)"))) << pending.output;
            ASSERT_EQ(zor_test::run_zor("signin " + code[1].str(), "2>&1", environment()).exit_code, 0);
            signed_in_ = true;
        }
    }

    std::string environment() const {
        return "HOME=" + shell_quoted((root_ / "home").string()) + " ZOR_ADLS_ROOT=" +
               shell_quoted((root_ / "adls").string()) + " AZUREAUTHCACHELOC=" + shell_quoted((root_ / "home").string()) +
               " ZOR_SYNAPSE_DSN=" + pg_->dsn + " ZOR_SYNAPSE_UID=" + pg_->uid + " ZOR_SYNAPSE_PWD=" + shell_quoted(pg_->pwd);
    }
    // The LIBNAME options with the storage and `more`.
    std::string libname(const std::string& more) const {
        return "'DB=" + pg_->dsn + " UID=" + pg_->uid + " PWD=\"" + pg_->pwd +
               "\" BULKLOAD=YES BL_ACCOUNTNAME=acct BL_DNSSUFFIX=dfs.example.net BL_FILESYSTEM=fs1 BL_DEFAULT_DIR=\"" +
               (root_ / "work").string() + "\" " + more + "'";
    }
    zor_test::run_result write(const std::string& table, const std::string& file, const std::string& dataset,
                               const std::string& lib_more = "") const {
        testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
        return zor_test::run_zor("--emulate synapse write " + libname(lib_more) + " " + table + " '" + file + "' " +
                                     shell_quoted(dataset),
                                 "2>&1", environment());
    }
    static std::string csv(const std::string& name, const std::string& text) {
        const std::string path = (root_ / (name + ".csv")).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static inline fs::path root_;
    static inline bool signed_in_ = false;
    std::optional<testenv::dsn_info> pg_;
};

// Written unquoted (the user's own BL_OPTIONS), a value holding the field
// terminator and a line end would become rows of its own: the row is
// refused by its line before anything is uploaded, and the table goes.
// The same file without BL_OPTIONS is quoted and loads exactly.
TEST_F(SynapseWrite, AValueThatWouldSplitAnUnquotedDataFileIsRefusedByItsLine) {
    const std::string file = csv("split", "id,name\n1,a\n2,\"a\n2\x07injected\"\n3,c\n");
    const std::string table = "zli_split";
    const auto refused = write(table, file,
                               "BL_OPTIONS=\"file_type='CSV', fieldterminator='0x07', rowterminator='0x0A'\"");
    EXPECT_EQ(refused.exit_code, 1) << refused.output;
    EXPECT_TRUE(has(refused.output, "zor: write of the row on line 3: ")) << refused.output;
    EXPECT_TRUE(has(refused.output, "BL_OPTIONS")) << refused.output;
    EXPECT_FALSE(has_table(*pg_, table));
    EXPECT_EQ(files_under(root_ / "adls" / "acct.dfs.example.net"), 0u);

    const auto quoted = write(table, file, "");
    EXPECT_EQ(quoted.exit_code, 0) << quoted.output;
    EXPECT_EQ(testenv::client_rows(*pg_, "SELECT id || '|' || replace(name, chr(7), '<7>') FROM " + table + " ORDER BY id"),
              (std::vector<std::string>{"1|a", "2|a", "2<7>injected", "3|c"}));
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
}

// A storage name that would lead out of its place is refused naming its
// option, before any file is written, and nothing lands outside the storage.
TEST_F(SynapseWrite, StorageNamesThatLeadOutOfTheStorageAreRefusedNamingTheOption) {
    const std::string file = csv("names", "id\n1\n");
    const struct {
        const char* option;
        const char* value;
    } cases[] = {{"BL_ACCOUNTNAME", "../../x"}, {"BL_FILESYSTEM", "../x"}, {"BL_FILESYSTEM", "a\\b"},
                 {"BL_DNSSUFFIX", "x/../../y"}, {"BL_FOLDER", "in/../../../y"}, {"BL_FOLDER", "a\\b"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.option) + "=" + k.value);
        const size_t before = files_under(root_);
        const auto r = write("zli_names", file, std::string(k.option) + "='" + k.value + "'");
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_TRUE(has(r.output, std::string("The value of ") + k.option + " (" + k.value + ")")) << r.output;
        EXPECT_FALSE(has(r.output, "memory")) << r.output;
        EXPECT_EQ(files_under(root_), before);
        EXPECT_FALSE(fs::exists(root_.parent_path() / "x.dfs.example.net"));
        EXPECT_FALSE(fs::exists(root_.parent_path() / "y"));
        EXPECT_FALSE(has_table(*pg_, "zli_names"));
    }
    // A folder of several parts is a folder.
    const auto r = write("zli_names", file, "BL_FOLDER=in/2024");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS zli_names"});
}

// Rows the data source rejects within BL_MAXERRORS are not counted as
// written: the count is what psql finds, and with BL_USE_LOG=YES each
// rejected row is named and the file of rejected rows named with its path.
TEST_F(SynapseWrite, RowsRejectedWithinMaxErrorsAreNotCountedAndAreNamed) {
    std::string text = "id,name\n";
    for (int i = 1; i <= 10; ++i) text += std::to_string(i) + "," + (i == 6 ? "bb" : "b") + "\n";
    const std::string file = csv("rejects", text);
    const std::string table = "zli_rejects";
    for (const char* log : {"", " BL_USE_LOG=YES"}) {
        SCOPED_TRACE(log);
        const auto r = write(table, file, std::string("BL_MAXERRORS=5 COLUMN_TYPES=(name=\"varchar(1)\")") + log);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_TRUE(has(r.output, "9 rows written")) << r.output;
        EXPECT_TRUE(has(r.output, "rejected 1 of the 10 rows")) << r.output;
        EXPECT_EQ(testenv::client_rows(*pg_, "SELECT count(*) FROM " + table), (std::vector<std::string>{"9"}));
        if (*log) {
            EXPECT_TRUE(has(r.output, "WARNING: Row 6 of the load was rejected: ")) << r.output;
            std::smatch kept;
            ASSERT_TRUE(std::regex_search(r.output, kept, std::regex("rejected rows is copied to ([^\\n]*)\\.\\n")))
                << r.output;
            EXPECT_TRUE(fs::exists(kept[1].str())) << kept[1].str();
            for (const auto& e : fs::directory_iterator(root_ / "work")) fs::remove(e.path());
        }
    }
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
}

// The external-table load through a data file: one that exists is refused,
// its bytes untouched; a data file kept with BL_DELETE_DATAFILE=NO is named.
TEST(ZorExternalLoadFiles, AnExistingDataFileIsRefusedAndAKeptOneIsNamed) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    const fs::path root = fs::path(testing::TempDir()) / ("zli_nz_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path csv = root / "rows.csv", existing = root / "precious.dat";
    std::ofstream(csv) << "id,name\n1,a\n2,b\n";
    std::ofstream(existing) << "keep me\n";
    const std::string table = "zli_nz_files";
    const std::string lib = zor_test::libname(pg);
    testenv::client_run(pg, {"DROP TABLE IF EXISTS " + table});
    const auto refused = zor_test::run_zor("--emulate netezza write " + lib + " " + table + " '" + csv.string() +
                                           "' 'BULKLOAD=YES BL_USE_PIPE=NO BL_DATAFILE=\"" + existing.string() + "\"'");
    EXPECT_EQ(refused.exit_code, 1) << refused.output;
    EXPECT_TRUE(has(refused.output, existing.string() + " named by BL_DATAFILE exists already")) << refused.output;
    EXPECT_EQ(zor_test::read_file(existing.string()), "keep me\n");
    EXPECT_FALSE(has_table(pg, table));

    const auto kept = zor_test::run_zor("--emulate netezza write " + lib + " " + table + " '" + csv.string() +
                                            "' 'BULKLOAD=YES BL_USE_PIPE=NO BL_DELETE_DATAFILE=NO'",
                                        "2>&1", "TMPDIR='" + root.string() + "'");
    EXPECT_EQ(kept.exit_code, 0) << kept.output;
    std::smatch named;
    ASSERT_TRUE(std::regex_search(kept.output, named, std::regex("NOTE: The data file ([^\\n]*) is kept")))
        << kept.output;
    EXPECT_EQ(zor_test::read_file(named[1].str()), "1|a|\n2|b|\n");
    EXPECT_EQ(testenv::client_rows(pg, "SELECT count(*) FROM " + table), (std::vector<std::string>{"2"}));
    testenv::client_run(pg, {"DROP TABLE IF EXISTS " + table});
    fs::remove_all(root);
}

}  // namespace

namespace {

// An emulation makes a PostgreSQL data source answer as another DBMS; any
// other data source a command names is read as itself, whichever
// emulation is chosen.
TEST(ZorEmulation, ADataSourceOtherThanPostgresqlIsReadAsItself) {
    KST_REQUIRE_DSN(lite, testenv::source::sqlite);
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    const std::string table = "zli_emulated_lite";
    ASSERT_TRUE(testenv::client_run(lite, {"DROP TABLE IF EXISTS " + table,
                                           "CREATE TABLE " + table + " (id INTEGER, big BIGINT, amount DECIMAL(10,2))",
                                           "INSERT INTO " + table + " VALUES (123456789012, 0.1, 12345678.25)"}));
    const std::string args = "read " + zor_test::libname(lite) + " " + table + " --csv";
    const auto plain = zor_test::run_zor(args);
    ASSERT_EQ(plain.exit_code, 0) << plain.output;
    EXPECT_EQ(plain.output, "id,big,amount\n123456789012,0.1,12345678.25\n");
    for (const char* emulation : {"sqlserver", "netezza", "synapse"}) {
        SCOPED_TRACE(emulation);
        const auto emulated =
            zor_test::run_zor("--emulate " + std::string(emulation) + " " + args, "2>&1", "ZOR_SYNAPSE_DSN=" + pg.dsn);
        EXPECT_EQ(emulated.exit_code, 0) << emulated.output;
        EXPECT_EQ(emulated.output, plain.output);
    }
    // A copy from it into an emulated PostgreSQL source runs the emulated
    // loader, which stores what the plain copy stores.
    const std::string target = "zli_emulated_copy";
    testenv::client_run(pg, {"DROP TABLE IF EXISTS " + target, "DROP TABLE IF EXISTS " + target + "_plain"});
    const std::string copy = "copy " + zor_test::libname(lite) + " " + table + " " + zor_test::libname(pg) + " ";
    const auto plain_copy = zor_test::run_zor(copy + target + "_plain");
    EXPECT_EQ(plain_copy.exit_code, 0) << plain_copy.output;
    const auto loaded = zor_test::run_zor("--emulate netezza " + copy + target + " 'BULKLOAD=YES'");
    EXPECT_EQ(loaded.exit_code, 0) << loaded.output;
    EXPECT_EQ(testenv::client_rows(pg, "SELECT id, big, amount FROM " + target),
              testenv::client_rows(pg, "SELECT id, big, amount FROM " + target + "_plain"));
    testenv::client_run(pg, {"DROP TABLE IF EXISTS " + target, "DROP TABLE IF EXISTS " + target + "_plain"});
    testenv::client_run(lite, {"DROP TABLE IF EXISTS " + table});
}

}  // namespace
