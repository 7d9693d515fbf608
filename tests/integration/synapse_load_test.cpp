// The Azure Synapse staged load end to end: the emulated Synapse source
// over PostgreSQL, the sign-in and storage stand-ins. Rows are written as
// data files, uploaded, loaded by COPY INTO and removed again.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/bulk/azure_status.h"
#include "host/host_vector.h"
#include "platform/emulate/emulating_vector.h"
#include "platform/emulate/synapse_emulation.h"
#include "platform/host/extensions.h"
#include "platform/host/standin.h"
#include "tests/integration/external_load_fixture.h"
#include "tests/platform/host_test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using extload::cell;
using extload::host_values;

// Four host columns: a numeric id, a numeric amount that reads back with four decimals (2.5 as
// 2.5000), a fixed-length name and a varying note.
const std::vector<host_column_spec> k_columns = {
    {"id", 2, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0},
    {"amount", 6, HOST_KIND_NUMERIC, 20, 4, nullptr, 0, 0, 0},
    {"name", 4, HOST_KIND_CHAR, 12, 0, nullptr, 0, 0, 0},
    {"note", 4, HOST_KIND_VARYING, 40, 0, nullptr, 0, 40, 0},
};

class SynapseLoad : public extload::external_load {
protected:
    void SetUp() override {
        extload::external_load::SetUp();
        // Returning here leaves dir_ empty, so TearDown removes no folder.
        if (IsSkipped() || HasFatalFailure()) return;
        dir_ = fs::temp_directory_path() /
               ("synapse_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process number and test name may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "work");
        fs::create_directories(dir_ / "cache");
        ::setenv("ZOR_ADLS_ROOT", (dir_ / "adls").c_str(), 1);
        ::setenv("USER", "tester", 1);
        // The sign-in cache lies in this test's own folder, so every test starts without a cached
        // token and its first load finds the sign-in pending.
        standin::system_option_set("AZURETENANTID", "tenant-1");
        standin::system_option_set("AZUREAUTHCACHELOC", (dir_ / "cache").string());
    }
    void TearDown() override {
        // Only unbinds when a bind happened, since a test can fail before connect_synapse runs.
        if (emulate::bound()) emulate::unbind();
        extload::external_load::TearDown();
        standin::system_options_clear();
        ::unsetenv("ZOR_ADLS_ROOT");
        // dir_ is empty when SetUp returned early.
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // The data files go into dir_/work unless work_dir is false.
    int32_t connect_synapse(bool work_dir = true) {
        emulate::synapse_options o;
        // The Synapse emulation runs over the PostgreSQL DSN with its user and password; the
        // account and DNS suffix options are why storage files land under
        // adls/acct.dfs.example.net.
        o.real_dsn = pg->dsn;
        o.user = pg->uid;
        o.password = pg->pwd;
        EXPECT_EQ(emulate::bind_synapse(o), 0);
        // With work_dir false BL_DEFAULT_DIR is left out of the connect options entirely.
        const std::string dir = work_dir ? " BL_DEFAULT_DIR='" + (dir_ / "work").string() + "'" : "";
        return session->connect(*pg, "BULKLOAD=YES BL_ACCOUNTNAME=acct BL_DNSSUFFIX=dfs.example.net BL_FILESYSTEM=fs1" + dir);
    }
    // The sign-in that the first load asks for, confirmed.
    void sign_in(const std::string& table) {
        int32_t closed = -1;
        (void)load(table, "", k_columns, rows(), &closed);
        ASSERT_TRUE(standin::ext::confirm_device_code(standin::ext::pending_device_code()));
    }
    // The rows carry a control character, an embedded quote and newline, an empty string, a
    // missing number and UTF-8 bytes; the empty name of row 3 reads back as NULL.
    std::vector<host_values> rows() const {
        return {{cell::num(1), cell::num(2.5), cell::str("ab"), cell::str("plain")},
                {cell::num(2), cell::num(0.1), cell::str("x\x07y"), cell::str("say \"hi\"\nthere")},
                {cell::num(3), cell::num(extload::missing()), cell::str(""), cell::str("Z\xC3\xBCrich")}};
    }
    size_t files_under(const fs::path& p) const {
        size_t n = 0;
        std::error_code ec;
        // The error_code form makes a missing folder count as 0 instead of throwing, as when the
        // no-rows test has removed work.
        for (auto it = fs::recursive_directory_iterator(p, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file()) ++n;
        return n;
    }
    fs::path dir_;
};

TEST_F(SynapseLoad, FirstLoadAsksForTheSignInThenTheConfirmedLoadArrivesAndLeavesNoFile) {
    watchdog guard{120s};
    ASSERT_EQ(connect_synapse(), 0);
    const std::string table = "kst_syn_rows";
    run("DROP TABLE " + table);
    int32_t closed = -1;
    // Drains the log so the next take holds only this load's lines.
    standin::log_take();
    // No cached token: the device code's instructions reach the log and the load fails pending.
    EXPECT_EQ(load(table, "", k_columns, rows(), &closed), AZ_TOOLKIT_FAILED);
    std::string log;
    for (const std::string& line : standin::log_take()) log += line + "\n";
    const std::string code = standin::ext::pending_device_code();
    ASSERT_FALSE(code.empty());
    EXPECT_NE(log.find("zor signin " + code), std::string::npos) << log;
    ASSERT_TRUE(standin::ext::confirm_device_code(code));

    run("DROP TABLE " + table);
    // One more emulated load for three data files: the files of one load are loaded together by a
    // single COPY INTO.
    const int64_t loads = emulate::synapse_loads();
    EXPECT_EQ(load(table, "BL_NUM_DATAFILES=3", k_columns, rows(), &closed), 0) << standin::status_message(AZ_TOOLKIT_FAILED);
    EXPECT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
    EXPECT_EQ(emulate::synapse_loads(), loads + 1);
    // COALESCE makes NULLs visible in the joined text, so the missing amount and empty name of row
    // 3 both read back as NULL.
    EXPECT_EQ(query("SELECT id || '|' || COALESCE(CAST(amount AS varchar), 'NULL') || '|' || COALESCE(name, 'NULL') || "
                    "'|' || COALESCE(note, 'NULL') FROM " + table + " ORDER BY id"),
              (std::vector<std::string>{"1|2.5000|ab|plain", "2|0.1000|x\x07y|say \"hi\"\nthere", "3|NULL|NULL|Z\xC3\xBCrich"}));
    // Nothing is left in the work folder or in storage: the data files are removed in both places
    // after the load.
    EXPECT_EQ(files_under(dir_ / "work"), 0u);
    EXPECT_EQ(files_under(dir_ / "adls" / "acct.dfs.example.net"), 0u);

    // The cached tokens serve the next loads: gzip files, every value quoted, a folder.
    for (const char* options : {"BL_COMPRESS=YES BL_USE_ESCAPE=YES BL_FOLDER=in/2024", "BL_NUM_DATAFILES=1 BL_DELIMITER='|'"}) {
        SCOPED_TRACE(options);
        run("DROP TABLE " + table);
        EXPECT_EQ(load(table, options, k_columns, rows(), &closed), 0) << standin::status_message(AZ_TOOLKIT_FAILED);
        EXPECT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
        EXPECT_EQ(count(table), 3);
        EXPECT_EQ(files_under(dir_ / "work"), 0u);
        EXPECT_EQ(files_under(dir_ / "adls" / "acct.dfs.example.net"), 0u);
    }
    // Loads served from the cached tokens leave no new sign-in pending.
    EXPECT_TRUE(standin::ext::pending_device_code().empty());
    run("DROP TABLE " + table);
}

TEST_F(SynapseLoad, RejectedRowsAreCopiedBackBesideTheLogAndTheRestLoads) {
    watchdog guard{120s};
    ASSERT_EQ(connect_synapse(), 0);
    const std::string table = "kst_syn_reject";
    run("DROP TABLE " + table);
    int32_t closed = -1;
    (void)load(table, "", k_columns, rows(), &closed);  // the sign-in
    ASSERT_TRUE(standin::ext::confirm_device_code(standin::ext::pending_device_code()));
    run("DROP TABLE " + table);
    std::vector<host_values> data = rows();
    data[1][1] = cell::num(1e30);  // too wide for its numeric column: the server rejects the row
    const std::string log_base = (dir_ / "cache" / "load.log").string();
    // BL_MAXERRORS=1 allows the one rejected row, so rows 1 and 3 load and the count is 2.
    EXPECT_EQ(load(table, "BL_MAXERRORS=1 BL_LOG='" + log_base + "'", k_columns, data, &closed), 0);
    EXPECT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
    EXPECT_EQ(count(table), 2);
    size_t copied = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "cache"))
        if (e.path().filename().string().starts_with("load.log_")) ++copied;
    // The copies sit beside the log base, their names starting with load.log_.
    EXPECT_EQ(copied, 2u);  // the rows and the data source's reasons
    EXPECT_EQ(files_under(dir_ / "adls" / "acct.dfs.example.net"), 0u);
    EXPECT_EQ(files_under(dir_ / "work"), 0u);

    // Above BL_MAXERRORS the COPY fails and nothing loads.
    run("DROP TABLE " + table);
    // Without BL_MAXERRORS the open and writes still return 0; the failure shows only as the
    // close's status.
    EXPECT_EQ(load(table, "", k_columns, data, &closed), 0);
    EXPECT_EQ(closed, AZ_COPY_FAILED);
    // The server's diagnostic is the message's text, even after the removal ran.
    EXPECT_GT(standin::status_message(AZ_COPY_FAILED).size(), std::string("ERROR: COPY INTO failed: ").size())
        << standin::status_message(AZ_COPY_FAILED);
    // The data files are removed even when the COPY failed.
    EXPECT_EQ(files_under(dir_ / "adls" / "acct.dfs.example.net"), 0u);
    EXPECT_EQ(files_under(dir_ / "work"), 0u);
    run("DROP TABLE " + table);
}

TEST_F(SynapseLoad, ALatin1SessionsTextArrivesAsUtf8) {
    watchdog guard{120s};
    // The fixture's session is destroyed before a new one is built with a Latin-1 session
    // encoding.
    session.reset();
    standin::host_options latin1;
    latin1.session_encoding = ENC_LATIN1;
    session = std::make_unique<readroad::library_session>(latin1);
    standin::system_option_set("AZURETENANTID", "tenant-1");  // a new host starts without them
    standin::system_option_set("AZUREAUTHCACHELOC", (dir_ / "cache").string());
    ASSERT_EQ(connect_synapse(), 0);
    const std::string table = "kst_syn_latin1";
    run("DROP TABLE " + table);
    int32_t closed = -1;
    // Latin-1 bytes E9, FC and DF must read back as their two-byte UTF-8 forms C3 A9, C3 BC and C3
    // 9F, with and without BL_USE_ESCAPE.
    const std::vector<host_values> data = {{cell::num(1), cell::num(1.5), cell::str("caf\xE9"), cell::str("Z\xFCrich \"\xDF\"")}};
    (void)load(table, "", k_columns, data, &closed);  // the sign-in
    ASSERT_TRUE(standin::ext::confirm_device_code(standin::ext::pending_device_code()));
    for (const char* options : {"", "BL_USE_ESCAPE=YES"}) {
        SCOPED_TRACE(options);
        run("DROP TABLE " + table);
        EXPECT_EQ(load(table, options, k_columns, data, &closed), 0) << standin::status_message(AZ_TOOLKIT_FAILED);
        EXPECT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
        EXPECT_EQ(query("SELECT name || '|' || note FROM " + table),
                  (std::vector<std::string>{"caf\xC3\xA9|Z\xC3\xBCrich \"\xC3\x9F\""}));
    }
    run("DROP TABLE " + table);
}

TEST_F(SynapseLoad, NumberOfDataFilesBelowOneIsRefused) {
    watchdog guard{60s};
    ASSERT_EQ(connect_synapse(), 0);
    const std::string table = "kst_syn_zero";
    run("DROP TABLE " + table);
    int32_t closed = -1;
    // The range error comes back before any sign-in is asked for or any data file is made.
    EXPECT_EQ(load(table, "BL_NUM_DATAFILES=0", k_columns, rows(), &closed), AZ_DATAFILES_RANGE);
    EXPECT_EQ(files_under(dir_ / "work"), 0u);
    run("DROP TABLE " + table);
}

// Every trace and log line written since the last take, one text.
std::string lines_of(std::vector<std::string> lines) {
    std::string all;
    // Each line ends with a newline, so a search for a text ending in "\n" matches a whole line.
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

TEST_F(SynapseLoad, ThePendingSignInNamesItsCauseAndTheLoadTracesAndTimesItsSteps) {
    watchdog guard{120s};
    ASSERT_EQ(connect_synapse(), 0);
    const std::string table = "kst_syn_trace";
    run("DROP TABLE " + table);
    standin::trace_switch(TRACE_DRIVER, true);
    standin::trace_switch(TRACE_BULKLOAD_TIMING, true);
    int32_t closed = -1;
    // Both trace and log are drained so the first load's output stands alone.
    standin::trace_take();
    standin::log_take();
    EXPECT_EQ(load(table, "", k_columns, rows(), &closed), AZ_TOOLKIT_FAILED);
    // The message says why, not only the status number.
    EXPECT_NE(standin::status_message(AZ_TOOLKIT_FAILED).find("sign-in to storage is pending"), std::string::npos)
        << standin::status_message(AZ_TOOLKIT_FAILED);
    std::string trace = lines_of(standin::trace_take());
    // The init's exit line carries the failing rc, and no "exit success" line is written.
    EXPECT_NE(trace.find("SQLSRV: Exit azureSynapseBulkInit, rc = 0x8012799f"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("exit success"), std::string::npos) << trace;
    ASSERT_TRUE(standin::ext::confirm_device_code(standin::ext::pending_device_code()));

    run("DROP TABLE " + table);
    standin::log_take();
    EXPECT_EQ(load(table, "", k_columns, rows(), &closed), 0) << standin::status_message(AZ_TOOLKIT_FAILED);
    EXPECT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
    trace = lines_of(standin::trace_take());
    const std::string log = lines_of(standin::log_take());
    size_t at = 0;
    for (const char* line : {"SQLSRV: Successful connection to ADLS2\n", "SQLSRV: azureSynapseBulkInit: exit success\n",
                             "SQLSRV: Enter azureSynapseBulkTerm, table is", "SQLSRV: closing files...\n",
                             "SQLSRV: files successfully closed\n", "SQLSRV: put_files: files successfully loaded to storage\n",
                             "SQLSRV: deleting files...\n", "SQLSRV: azureSynapseBulkTerm: exit\n"}) {
        // at moves to each found line, so the lines must appear in the listed order; a missing
        // line leaves at where it was and the later ones are still searched.
        const size_t found = trace.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in order in\n" << trace;
        if (found != std::string::npos) at = found;
    }
    // The six timing lines, one per step and a total, go to the log, not the trace.
    for (const char* line : {"SQLSRV:  Bulkload seconds used for setup:         ", "SQLSRV:  Bulkload seconds used for writes:        ",
                             "SQLSRV:  Bulkload seconds used for upload:        ", "SQLSRV:  Bulkload seconds used for COPY:          ",
                             "SQLSRV:  Bulkload seconds used for file delete:   ", "SQLSRV:  Bulkload total seconds used:             "})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    standin::trace_switch(TRACE_DRIVER, false);
    standin::trace_switch(TRACE_BULKLOAD_TIMING, false);
    run("DROP TABLE " + table);
}

TEST_F(SynapseLoad, ADelimiterThatIsNeitherOneCharacterNorThreeOctalDigitsIsRefused) {
    watchdog guard{120s};
    ASSERT_EQ(connect_synapse(), 0);
    const std::string table = "kst_syn_delim";
    run("DROP TABLE " + table);
    int32_t closed = -1;
    (void)load(table, "", k_columns, rows(), &closed);  // the sign-in
    ASSERT_TRUE(standin::ext::confirm_device_code(standin::ext::pending_device_code()));
    standin::trace_switch(TRACE_DRIVER, true);
    const struct {
        const char* value;
        const char* trace;  // the line that names the fault, or null
    } cases[] = {{"\\018", "SQLSRV: invalid octal value"},
                 {"/011", "SQLSRV: optLen(4) but no leading backslash"},
                 {"ab", nullptr},
                 {"\xC3\xBC", nullptr}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        run("DROP TABLE " + table);
        standin::trace_take();
        EXPECT_EQ(load(table, std::string("BL_DELIMITER='") + k.value + "'", k_columns, rows(), &closed), AZ_BAD_DELIMITER);
        const std::string trace = lines_of(standin::trace_take());
        // Only the first two cases name a specific fault; every case gets the general BL_DELIMITER
        // line and makes no data file.
        if (k.trace) {
            EXPECT_NE(trace.find(k.trace), std::string::npos) << trace;
        }
        EXPECT_NE(trace.find("SQLSRV: azureSynapseBulkInit: Invalid value for BL_DELIMITER"), std::string::npos) << trace;
        EXPECT_EQ(files_under(dir_ / "work"), 0u);
    }
    // \011 is the tab character, and the load goes through.
    run("DROP TABLE " + table);
    EXPECT_EQ(load(table, "BL_DELIMITER='\\011'", k_columns, rows(), &closed), 0);
    EXPECT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
    EXPECT_EQ(count(table), 3);
    standin::trace_switch(TRACE_DRIVER, false);
    run("DROP TABLE " + table);
}

TEST_F(SynapseLoad, AnOpenMarkedToWriteNoRowsMakesNoFilesAndLoadsNothing) {
    watchdog guard{120s};
    ASSERT_EQ(connect_synapse(), 0);
    const std::string table = "kst_syn_norows";
    run("DROP TABLE " + table);
    int32_t closed = -1;
    (void)load(table, "", k_columns, rows(), &closed);  // the sign-in
    ASSERT_TRUE(standin::ext::confirm_device_code(standin::ext::pending_device_code()));
    run("DROP TABLE " + table);
    const int64_t loads = emulate::synapse_loads();
    // No work folder: a data file that the open made would fail.
    fs::remove_all(dir_ / "work");
    // With CTXBYTE_NO_AZURE_ROWS the close returns 0 and no load is counted, the table stays empty
    // and storage holds nothing.
    EXPECT_EQ(load(table, "BL_NUM_DATAFILES=3", k_columns, rows(), &closed, CTXBYTE_NO_AZURE_ROWS), 0)
        << standin::status_message(AZ_TOOLKIT_FAILED);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(emulate::synapse_loads(), loads);
    EXPECT_EQ(count(table), 0);
    EXPECT_EQ(files_under(dir_ / "adls" / "acct.dfs.example.net"), 0u);

    // Without the mark the same open fails at its first data file.
    run("DROP TABLE " + table);
    // The open fails at its first data file, since the work folder is gone, with the status that
    // status_of gives for this code.
    EXPECT_EQ(load(table, "BL_NUM_DATAFILES=3", k_columns, rows(), &closed), static_cast<int32_t>(status_of(0x80127991u)));
    run("DROP TABLE " + table);
}

TEST_F(SynapseLoad, EveryStringTheLoadMakesIsReleasedWhetherItLoadsFailsOrIsRefused) {
    watchdog guard{120s};
    ASSERT_EQ(connect_synapse(), 0);
    const std::string table = "kst_syn_strings";
    run("DROP TABLE " + table);
    // The count of live strings after connecting; every load path, loaded, failed or refused, must
    // return to it.
    const int64_t live = standin::ext::strings_live();
    int32_t closed = -1;
    EXPECT_EQ(load(table, "", k_columns, rows(), &closed), AZ_TOOLKIT_FAILED);  // the sign-in is pending
    EXPECT_EQ(standin::ext::strings_live(), live);
    ASSERT_TRUE(standin::ext::confirm_device_code(standin::ext::pending_device_code()));
    const struct {
        const char* options;
        status_t opened;
    } cases[] = {{"BL_IDENTITY='me' BL_SECRET='{ZOR1}Kn0t'", 0},  // an encoded secret is decoded through a string
                 {"BL_SECRET='{ZOR1}K!'", AZ_TOOLKIT_FAILED},      // one that does not decode
                 {"BL_DELIMITER='ab'", AZ_BAD_DELIMITER}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.options);
        run("DROP TABLE " + table);
        EXPECT_EQ(load(table, k.options, k_columns, rows(), &closed), k.opened);
        // Only an open that succeeded is checked for its close status and row count.
        if (k.opened == 0) {
            EXPECT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
            EXPECT_EQ(count(table), 3);
        }
        EXPECT_EQ(standin::ext::strings_live(), live);
        EXPECT_EQ(files_under(dir_ / "work"), 0u);
    }
    run("DROP TABLE " + table);
}

// Without BL_DEFAULT_DIR the data files are made in DRAVELLO's work folder,
// which only the user may enter, not in $TMPDIR itself. Every file a load
// keeps, plain or gzip, here and in the storage and sign-in stand-ins, is
// the user's alone (files 0600, folders 0700).
TEST_F(SynapseLoad, WithoutADefaultDirTheDataFilesGoIntoDravellosWorkFolder) {
    watchdog guard{120s};
    const fs::path temp = dir_ / "tmp";
    fs::create_directories(temp);
    // The old TMPDIR is restored at the end, or unset when there was none.
    const char* old_tmp = std::getenv("TMPDIR");
    const std::string saved = old_tmp ? old_tmp : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    ASSERT_EQ(connect_synapse(false), 0);
    const std::string table = "kst_syn_workdir";
    run("DROP TABLE " + table);
    sign_in(table);
    run("DROP TABLE " + table);
    int32_t closed = -1;
    // BL_DELETE_DATAFILE=NO keeps each load's one data file, so two loads, one plain and one gzip,
    // leave two files.
    EXPECT_EQ(load(table, "BL_DELETE_DATAFILE=NO BL_NUM_DATAFILES=1", k_columns, rows(), &closed), 0)
        << standin::status_message(AZ_TOOLKIT_FAILED);
    EXPECT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
    EXPECT_EQ(count(table), 3);
    run("DROP TABLE " + table);
    EXPECT_EQ(load(table, "BL_DELETE_DATAFILE=NO BL_NUM_DATAFILES=1 BL_COMPRESS=YES", k_columns, rows(), &closed), 0);
    EXPECT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
    EXPECT_EQ(count(table), 3);
    // Walks a tree expecting 0700 for folders and 0600 for files, the mask removing the type and
    // special bits, and returns how many entries it checked.
    const auto owner_only = [](const fs::path& root) {
        size_t checked = 0;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const fs::perms want = it->is_directory() ? fs::perms::owner_all
                                                      : fs::perms::owner_read | fs::perms::owner_write;
            EXPECT_EQ(it->status().permissions() & fs::perms::mask, want) << it->path();
            ++checked;
        }
        return checked;
    };
    EXPECT_GE(owner_only(temp), 2u);
    EXPECT_GE(owner_only(dir_ / "adls"), 4u);
    std::vector<fs::path> in_temp;
    for (const auto& e : fs::directory_iterator(temp)) in_temp.push_back(e.path());
    // TMPDIR holds only the work folder, nothing beside it.
    ASSERT_EQ(in_temp.size(), 1u) << "files beside the work folder";
    EXPECT_EQ(in_temp[0].filename().string().rfind("dravello-work-", 0), 0u) << in_temp[0];
    EXPECT_EQ(fs::status(in_temp[0]).permissions() & fs::perms::mask, fs::perms::owner_all);
    size_t data_files = 0;
    // Each kept data file's name starts with ZORSRBL_; each is removed once counted.
    for (const auto& e : fs::directory_iterator(in_temp[0])) {
        EXPECT_EQ(e.path().filename().string().rfind("ZORSRBL_", 0), 0u) << e.path();
        ++data_files;
        fs::remove(e.path());
    }
    EXPECT_EQ(data_files, 2u);
    if (old_tmp) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    run("DROP TABLE " + table);
}

// A load end that fails (its table is gone before the COPY INTO) ends the
// close with its status and frees the open all the same.
TEST_F(SynapseLoad, AFailedLoadEndStillFreesTheOpen) {
    watchdog guard{120s};
    ASSERT_EQ(connect_synapse(), 0);
    const std::string table = "kst_syn_endfail";
    run("DROP TABLE " + table);
    sign_in(table);
    run("DROP TABLE " + table);
    int32_t closed = -1;
    // A first full load runs so the caches a load fills already exist before the failing rounds.
    ASSERT_EQ(load(table, "", k_columns, rows(), &closed), 0);  // the caches of a load are there
    ASSERT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
    run("DROP TABLE " + table);
    const std::vector<host_column_spec> id_only = {k_columns[0]};
    output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), "", 0, id_only.data(), 1, 1};
    // The first failure may fill a cache of its own; the second must leave nothing.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The block count at the start of each round; only round 1 is compared, since round 0 may
        // fill a cache of its own.
        const int64_t blocks = standin::blocks_outstanding();
        stmt_ctx* out = nullptr;
        ASSERT_EQ(session->ops()->output_open(session->vector(), session->library(), &spec, &out), 0);
        const double id = 1;
        // The numeric id is written as a double at the first column's offset in the host row.
        std::memcpy(static_cast<char*>(out->host_row) + out->table->columns[0].value_offset, &id, sizeof id);
        ASSERT_EQ(session->ops()->output_row(session->vector(), out), 0);
        // The table is dropped between the write and the close, so the COPY INTO at the close
        // fails.
        run("DROP TABLE " + table);
        EXPECT_EQ(session->ops()->output_close(session->vector(), out), AZ_COPY_FAILED);
        if (round == 1) {
            EXPECT_EQ(standin::blocks_outstanding(), blocks) << "the open's state or statements are still held";
        }
    }
    // The connection serves the next load.
    EXPECT_EQ(load(table, "", k_columns, rows(), &closed), 0);
    // The connection still serves a normal load after two failed closes.
    EXPECT_EQ(closed, 0) << standin::status_message(AZ_COPY_FAILED);
    EXPECT_EQ(count(table), 3);
    run("DROP TABLE " + table);
}

}  // namespace
