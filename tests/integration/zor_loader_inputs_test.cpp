// What a user's values and options may do to the bulk loads, as zor runs
// them: a value cannot split the staged load's data file into rows, a
// storage name cannot lead out of the storage, the count printed is the
// count the table holds (rows rejected within BL_MAXERRORS named), the
// files a load keeps are named, and a BL_DATAFILE that exists is neither
// overwritten nor removed. What the table holds is asked of psql.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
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

    std::vector<std::string> environment_list() const {
        return {"HOME=" + (root_ / "home").string(), "ZOR_ADLS_ROOT=" + (root_ / "adls").string(),
                "AZUREAUTHCACHELOC=" + (root_ / "home").string(), "ZOR_SYNAPSE_DSN=" + pg_->dsn,
                "ZOR_SYNAPSE_UID=" + pg_->uid, "ZOR_SYNAPSE_PWD=" + pg_->pwd};
    }
    std::string environment() const {
        std::string text;
        for (const std::string& e : environment_list()) {
            const size_t eq = e.find('=');
            text += (text.empty() ? "" : " ") + e.substr(0, eq + 1) + shell_quoted(e.substr(eq + 1));
        }
        return text;
    }
    // The LIBNAME options with the storage and `more`, as one argument.
    std::string libname_text(const std::string& more) const {
        return "DB=" + pg_->dsn + " UID=" + pg_->uid + " PWD=\"" + pg_->pwd +
               "\" BULKLOAD=YES BL_ACCOUNTNAME=acct BL_DNSSUFFIX=dfs.example.net BL_FILESYSTEM=fs1 BL_DEFAULT_DIR=\"" +
               (root_ / "work").string() + "\" " + more;
    }
    std::string libname(const std::string& more) const { return shell_quoted(libname_text(more)); }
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
    EXPECT_TRUE(has(refused.output, "holds the field delimiter '\\007'")) << refused.output;
    EXPECT_FALSE(has_table(*pg_, table));
    EXPECT_EQ(files_under(root_ / "adls" / "acct.dfs.example.net"), 0u);

    const auto quoted = write(table, file, "");
    EXPECT_EQ(quoted.exit_code, 0) << quoted.output;
    EXPECT_EQ(testenv::client_rows(*pg_, "SELECT id || '|' || replace(name, chr(7), '<7>') FROM " + table + " ORDER BY id"),
              (std::vector<std::string>{"1|a", "2|a", "2<7>injected", "3|c"}));
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
}

// The COPY INTO asks for an error file only where BL_LOG names one: an
// empty BL_LOG names none. Each load is read back with psql.
TEST_F(SynapseWrite, AnEmptyBlLogAsksForNoErrorFile) {
    const std::string file = csv("bllog", "id,name\n1,a\n2,b\n");
    const std::string table = "zli_bllog";
    const struct {
        const char* option;
        bool error_file;
    } cases[] = {{"", false}, {"BL_LOG=''", false}, {"BL_LOG=errs", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
        const auto r = zor_test::run_zor("--trace --emulate synapse write " + libname(c.option) + " " + table + " '" +
                                             file + "'",
                                         "2>&1", environment());
        EXPECT_EQ(r.exit_code, 0) << r.output;
        const size_t copy = r.output.find("COPY INTO");
        ASSERT_NE(copy, std::string::npos) << r.output;
        const std::string statement = r.output.substr(copy, r.output.find('\n', copy) - copy);
        EXPECT_EQ(has(statement, "errorfile="), c.error_file) << statement;
        EXPECT_EQ(testenv::client_rows(*pg_, "SELECT id || '|' || name FROM " + table + " ORDER BY id"),
                  (std::vector<std::string>{"1|a", "2|b"}));
    }
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
}

// Both loaders read BL_DELIMITER alike: one that the loaders write numbers,
// dates or times with, that ends a line, quotes a value or is NUL, or that
// is not one character, is refused before the load, naming the option (and
// the delimiter); a backslash and three octal digits is that byte on both.
TEST_F(SynapseWrite, BothLoadersRefuseADelimiterThatWouldSplitTheRowsBeforeTheLoad) {
    const std::string file = csv("delims", "id,amount,name\n-1,2.5,a|b\n2,-0.25,c\n");
    const std::string table = "zli_delims";
    const std::string external = "--emulate netezza write " + zor_test::libname(*pg_) + " " + table + " '" + file + "' ";
    const auto external_load = [&](const std::string& delimiter) {
        testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
        return zor_test::run_zor(external + shell_quoted("BULKLOAD=YES BL_DELIMITER='" + delimiter + "'"));
    };
    const struct {
        const char* delimiter;
        const char* shown;  // empty: not one character
    } refused[] = {{"-", "'-'"},       {":", "':'"},   {".", "'.'"}, {" ", "' '"},   {"0", "'0'"},
                   {"\\012", "'\\012'"}, {"\\042", "'\"'"}, {"\\000", "'\\000'"}, {"||", ""}, {"\\9ab", ""}};
    for (const auto& k : refused) {
        SCOPED_TRACE(k.delimiter);
        const fs::path storage = root_ / "adls" / "acct.dfs.example.net";
        const size_t stored = files_under(storage);
        for (const auto& r : {write(table, file, std::string("BL_DELIMITER='") + k.delimiter + "'"),
                              external_load(k.delimiter)}) {
            EXPECT_EQ(r.exit_code, 1) << r.output;
            EXPECT_TRUE(has(r.output, "the load could not start: ")) << r.output;
            EXPECT_TRUE(has(r.output, *k.shown ? std::string("The delimiter ") + k.shown + " of BL_DELIMITER"
                                               : std::string("Invalid value for BL_DELIMITER")))
                << r.output;
            EXPECT_FALSE(has(r.output, "NUL byte")) << r.output;
            EXPECT_FALSE(has_table(*pg_, table));
        }
        EXPECT_EQ(files_under(storage), stored);
    }
    for (const auto& r : {write(table, file, "BL_DELIMITER='\\174'"), external_load("\\174")}) {
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(testenv::client_rows(*pg_, "SELECT id || ',' || amount::float8 || ',' || name FROM " + table +
                                                 " ORDER BY id"),
                  (std::vector<std::string>{"-1,2.5,a|b", "2,-0.25,c"}));
    }
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
}

// A user's own BL_OPTIONS must read the data files as the load writes
// them: a field or row terminator that is not theirs is refused before any
// file is written or uploaded, naming both options, both values and what
// to give; the same terminator in another form loads exactly.
TEST_F(SynapseWrite, ATerminatorOfBlOptionsThatIsNotTheDataFilesIsRefusedBeforeTheLoad) {
    const std::string file = csv("terminators", "id,name\n1,a;b\n2,c|d\n");
    const std::string table = "zli_terminators";
    const struct {
        const char* options;
        const char* message;
    } refused[] = {
        {"BL_OPTIONS=\"file_type='CSV', fieldterminator=';', rowterminator='0x0A'\"",
         "BL_OPTIONS names fieldterminator=';', but the load writes its data files with the field delimiter '\\007' "
         "(BL_DELIMITER is not given): COPY INTO would split their rows otherwise than they are written. Give "
         "fieldterminator='0x07' in BL_OPTIONS, or BL_DELIMITER=';'."},
        {"BL_DELIMITER='~' BL_OPTIONS=\"file_type='CSV', fieldterminator='0x07'\"",
         "BL_OPTIONS names fieldterminator='0x07', but the load writes its data files with the field delimiter '~' of "
         "BL_DELIMITER='~'"},
        {"BL_OPTIONS=\"file_type='CSV', fieldterminator='0x07', rowterminator='0x0D0A'\"",
         "BL_OPTIONS names rowterminator='0x0D0A', but the load writes its data files with line ends '\\012'"},
        // An option out of its range, judged as the others before any file.
        {"BL_MAXERRORS=-1", "The value of BL_MAXERRORS must be 0 or more."},
    };
    const fs::path storage = root_ / "adls" / "acct.dfs.example.net";
    for (const auto& k : refused) {
        SCOPED_TRACE(k.options);
        const size_t stored = files_under(storage), local = files_under(root_ / "work");
        const auto r = write(table, file, k.options);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_TRUE(has(r.output, "the load could not start: ")) << r.output;
        EXPECT_TRUE(has(r.output, k.message)) << r.output;
        EXPECT_FALSE(has_table(*pg_, table));
        EXPECT_EQ(files_under(storage), stored);
        EXPECT_EQ(files_under(root_ / "work"), local);
    }
    const auto r = write(table, file, "BL_DELIMITER='\\174' BL_USE_ESCAPE=YES BL_OPTIONS=\"file_type='CSV', "
                                      "FIELDTERMINATOR = '0x7C', rowterminator='\\012'\"");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(testenv::client_rows(*pg_, "SELECT id || ',' || name FROM " + table + " ORDER BY id"),
              (std::vector<std::string>{"1,a;b", "2,c|d"}));
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
}

// A signal while COPY INTO runs: with ZOR_ODBC_ENABLE_INTERRUPT=YES the
// statement runs on the worker and the signal cancels it (exit 130, no
// table); without it zor says at once that the load goes on, and the table
// then holds every row, unless COPY INTO outlasts zor's wait for it.
TEST_F(SynapseWrite, ASignalDuringCopyIntoCancelsItOnTheWorkerElseZorSaysTheLoadGoesOn) {
    // Rows enough that COPY INTO runs for the client to see it between two
    // of its looks, on a machine busy with other tests too.
    const std::string rows = "200000";
    std::string text = "id,name\n";
    for (int i = 1; i <= 200000; ++i) text += std::to_string(i) + ",n\n";
    const std::string file = csv("signal", text);
    const std::string table = "zli_signal";
    const std::string output = (root_ / "signal.txt").string();
    const auto copying = [&] {
        return testenv::client_rows(*pg_, "SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                                          "'kestrion-emulation' AND query LIKE 'COPY " + table + " %'") !=
               std::vector<std::string>{"0"};
    };
    for (const bool cancellable : {true, false}) {
        SCOPED_TRACE(cancellable ? "ZOR_ODBC_ENABLE_INTERRUPT=YES" : "without the worker");
        testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
        auto environment = environment_list();
        environment.push_back(std::string("ZOR_ODBC_ENABLE_INTERRUPT=") + (cancellable ? "YES" : "NO"));
        const pid_t pid =
            zor_test::start_zor({"--emulate", "synapse", "write", libname_text(""), table, file}, output, environment);
        ASSERT_GT(pid, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool running = false;
        while (!(running = copying()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, SIGINT);
        if (!cancellable) {
            // Said at once, while COPY INTO still runs.
            const auto said_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!has(zor_test::read_file(output), "the load goes on") && std::chrono::steady_clock::now() < said_by)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            siginfo_t state{};
            EXPECT_EQ(waitid(P_PID, static_cast<id_t>(pid), &state, WEXITED | WNOHANG | WNOWAIT), 0);
            EXPECT_EQ(state.si_pid, 0) << "zor ended before the load: " << zor_test::read_file(output);
        }
        const int exit_code = zor_test::wait_for(pid, std::chrono::seconds(120));
        ASSERT_TRUE(running);
        const std::string said = zor_test::read_file(output);
        if (cancellable) {
            EXPECT_EQ(exit_code, 130) << said;
            EXPECT_TRUE(has(said, "zor: write: SIGINT: the statement that loads the rows was cancelled")) << said;
            EXPECT_TRUE(has(said, "zor: write: interrupted by SIGINT: the table " + table + " that this write created"))
                << said;
            EXPECT_FALSE(has_table(*pg_, table));
        } else if (exit_code == 0) {
            EXPECT_TRUE(has(said, "the load goes on until its statement ends")) << said;
            EXPECT_TRUE(has(said, "the table " + table + " holds its " + rows + " rows")) << said;
            EXPECT_EQ(testenv::client_rows(*pg_, "SELECT count(*) FROM " + table), (std::vector<std::string>{rows}));
        } else {
            // COPY INTO outlasted zor's wait for it: the line says it cannot
            // know. Once the server has ended the load's session, the table
            // (created before the load, so it may stay) holds every row or
            // none, never a part of them.
            EXPECT_EQ(exit_code, 130) << said;
            EXPECT_TRUE(has(said, "whether this write was committed is not known; look at the table " + table)) << said;
            const auto settled_by = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (copying() && std::chrono::steady_clock::now() < settled_by)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_FALSE(copying()) << "COPY INTO still runs 120 s after zor ended: " << said;
            if (has_table(*pg_, table)) {
                const auto held = testenv::client_rows(*pg_, "SELECT count(*) FROM " + table);
                EXPECT_TRUE(held == std::vector<std::string>{rows} || held == std::vector<std::string>{"0"})
                    << (held.empty() ? "no count" : held[0]) << " rows: " << said;
            }
        }
    }
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table});
}

// A staged copy creates its columns as the plain copy does: a SQLite
// INTEGER holding 2^53 fits the staged table as it fits the plain one.
TEST_F(SynapseWrite, AStagedCopyCreatesTheColumnsOfThePlainCopy) {
    const auto lite = testenv::find(testenv::source::sqlite);
    if (!lite) GTEST_SKIP() << "no SQLite data source";
    const std::string source = "zli_staged_src", table = "zli_staged";
    ASSERT_TRUE(testenv::client_run(*lite, {"DROP TABLE IF EXISTS " + source,
                                            "CREATE TABLE " + source + " (i INTEGER, s SMALLINT, b BIGINT)",
                                            "INSERT INTO " + source + " VALUES (9007199254740992, -5, -9007199254740992)"}));
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table, "DROP TABLE IF EXISTS " + table + "_plain"});
    const std::string from = "copy " + zor_test::libname(*lite) + " " + source + " ";
    const auto plain = zor_test::run_zor(from + zor_test::libname(*pg_) + " " + table + "_plain");
    ASSERT_EQ(plain.exit_code, 0) << plain.output;
    const auto staged = zor_test::run_zor("--emulate synapse " + from + libname("") + " " + table, "2>&1", environment());
    ASSERT_EQ(staged.exit_code, 0) << staged.output;
    const auto shape = [&](const std::string& t) {
        return testenv::client_rows(*pg_, "SELECT column_name || ' ' || data_type || coalesce(' ' || numeric_precision "
                                          "|| ',' || numeric_scale, '') FROM information_schema.columns WHERE "
                                          "table_name = '" + t + "' ORDER BY ordinal_position");
    };
    EXPECT_EQ(shape(table), shape(table + "_plain"));
    EXPECT_EQ(testenv::client_rows(*pg_, "SELECT i, s, b FROM " + table),
              (std::vector<std::string>{"9007199254740992|-5|-9007199254740992"}));
    testenv::client_run(*pg_, {"DROP TABLE IF EXISTS " + table, "DROP TABLE IF EXISTS " + table + "_plain"});
    testenv::client_run(*lite, {"DROP TABLE IF EXISTS " + source});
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

// A table name holding '/' or '\\' loads through the pipe and the data file
// as through the other roads.
TEST(ZorExternalLoadFiles, ATableNameWithASeparatorLoads) {
    KST_REQUIRE_DSN(pg, testenv::source::pg_ansi);
    const std::string csv = testing::TempDir() + "zli_nz_names_" + std::to_string(getpid()) + ".csv";
    std::ofstream(csv) << "id,name\n1,a\n2,b\n";
    for (const char* table : {"zli_nz_a/b", "zli_nz_a\\b"}) {
        for (const char* mode : {"BL_USE_PIPE=YES", "BL_USE_PIPE=NO"}) {
            SCOPED_TRACE(std::string(table) + " " + mode);
            const std::string quoted = std::string("\"") + table + "\"";
            testenv::client_run(pg, {"DROP TABLE IF EXISTS " + quoted});
            const auto r = zor_test::run_zor("--emulate netezza write " + zor_test::libname(pg) + " " +
                                             shell_quoted(table) + " '" + csv + "' 'BULKLOAD=YES " + mode + "'");
            EXPECT_EQ(r.exit_code, 0) << r.output;
            EXPECT_EQ(testenv::client_rows(pg, "SELECT id || name FROM " + quoted + " ORDER BY id"),
                      (std::vector<std::string>{"1a", "2b"}));
            testenv::client_run(pg, {"DROP TABLE IF EXISTS " + quoted});
        }
    }
    std::remove(csv.c_str());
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
