// The data-source prompt of a connect: the dialog it builds (title, labels,
// kinds, the password's echo, the sorted list of the data sources unixODBC
// knows), the answers stored into DB, UID and PWD, a cancel and a failing
// dialog leaving the options alone, and every allocation failure returning
// its status with nothing left behind. The listing runs against the real
// driver manager with ini files of the test's own.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/data_source_prompt.h"
#include "records/option_names.h"
#include "host/host_services.h"
#include "odbclayer/odbc_vector.h"
#include "platform/dravello/prompt_services.h"
#include "tests/engine/options_fixture.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/odbc_libraries.h"

namespace {

using namespace std::chrono_literals;
using namespace options_test;

// Eight characters with no terminating null. The same array names the module to load_module and to
// bind_vector.
constexpr char k_vallomir[8] = {'V', 'A', 'L', 'L', 'O', 'M', 'I', 'R'};

// Points unixODBC at ini files of the test's own and puts the old ones back.
class odbc_ini_override {
public:
    // Saves ODBCINI and ODBCSYSINI before overwriting them. ODBCINI points at the user odbc.ini,
    // which holds the given sections, and ODBCSYSINI points at the directory, which holds an empty
    // odbcinst.ini.
    explicit odbc_ini_override(const std::string& user_dsns) {
        keep("ODBCINI");
        keep("ODBCSYSINI");
        // The process id in the directory name keeps test processes that run at the same time out
        // of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("kst_prompt_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "odbc.ini") << user_dsns;
        std::ofstream(dir_ / "odbcinst.ini") << "";
        setenv("ODBCINI", (dir_ / "odbc.ini").c_str(), 1);
        setenv("ODBCSYSINI", dir_.c_str(), 1);
    }
    // Puts each saved variable back, or unsets it if it had none. The error_code form of
    // remove_all keeps a failed removal from throwing out of the destructor.
    ~odbc_ini_override() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    // An unset variable is recorded as nullopt, so the destructor unsets it instead of setting it
    // to an empty string.
    void keep(const char* name) {
        const char* v = std::getenv(name);
        saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    std::filesystem::path dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// One data-source section naming SQLite3 as its driver, followed by a blank line before the next
// section.
std::string dsn_section(const std::string& name) { return "[" + name + "]\nDriver = SQLite3\n\n"; }

class DataSourcePrompt : public options_host {
protected:
    void SetUp() override {
        testenv::keep_odbc_installer_loaded();
        options_host::SetUp();
        const host_vector* hv = standin::host();
        // The module is loaded before the ODBC interface is bound to the same name. TearDown
        // unloads it only when the load set vallomir_.
        ASSERT_EQ(host_call<svc::load_module>(hv, &vallomir_, k_vallomir, 256, 1, 0, hv->module_load_ctx), 0);
        ASSERT_EQ(host_call<svc::bind_vector>(hv, ODBC_INTERFACE_NUMBER, k_vallomir, 1), 0);
        // These slots send prompt_data_source to the DRAVELLO prompt services, whose answers come
        // from standin::prompt_script.
        vector_->set_slot(SLOT_ENG_PROMPT_SHOW, reinterpret_cast<const void*>(&eng_prompt_show));
        vector_->set_slot(SLOT_ENG_PROMPT_READ, reinterpret_cast<const void*>(&eng_prompt_read));
        vector_->set_slot(SLOT_ENG_PROMPT_FIELD, reinterpret_cast<const void*>(&eng_prompt_field));
    }
    void TearDown() override {
        // Releases the libraries before unloading the module and running the base teardown.
        release_all();
        if (vallomir_) host_call<svc::unload_module>(standin::host(), vallomir_, 0);
        options_host::TearDown();
    }

    // A library with the options; its DB, UID and PWD value records.
    conn_block* assign(const std::string& options) {
        conn_block* conn = nullptr;
        EXPECT_EQ(library(options, 0, &conn), 0) << options;
        return conn;
    }
    // Pointers to the DB, UID and PWD value records, compared by identity to tell a stored answer
    // from a kept one.
    std::vector<const optvalue*> values() const {
        return {lib(LIB_DB).value, lib(LIB_UID).value, lib(LIB_PWD).value};
    }

    void* vallomir_ = nullptr;
    watchdog guard{60s};
};

// The choices come back in byte order, so "A" sorts before "a_..."; the name longer than 32 bytes
// is kept whole. The script's first element is the outcome (0), and the rest are the three
// answers. Three new values at three blocks each leave 9 blocks.
TEST_F(DataSourcePrompt, TheDialogListsTheSourcesSortedAndTheAnswersBecomeTheOptions) {
    odbc_ini_override ini(dsn_section("b") + dsn_section("A") + dsn_section("c") +
                          dsn_section("a_data_source_name_longer_than_32_bytes"));
    assign("DB=c UID=alice PWD=old");
    const int64_t blocks = standin::blocks_outstanding();
    standin::prompt_script({0, "A", "bob", "p;w}d x "});

    ASSERT_EQ(prompt_data_source(lib_), 0);
    EXPECT_EQ(text_of(lib(LIB_DB)), "A");
    EXPECT_EQ(text_of(lib(LIB_UID)), "bob");
    EXPECT_EQ(text_of(lib(LIB_PWD)), "p;w}d x ");
    EXPECT_EQ(dbms_text_of(lib(LIB_PWD)), "p;w}d x ");
    for (int e : {LIB_DB, LIB_UID, LIB_PWD}) EXPECT_TRUE(lib(e).present && lib(e).given) << e;
    // Only the three new option values remain; the dialog's blocks are gone.
    EXPECT_EQ(standin::blocks_outstanding() - blocks, 3 * 3);

    const auto shown = standin::prompts_shown_take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "ODBC Data Source Connection");
    ASSERT_EQ(shown[0].fields.size(), 3u);
    const standin::shown_field& db = shown[0].fields[0];
    const standin::shown_field& uid = shown[0].fields[1];
    const standin::shown_field& pwd = shown[0].fields[2];
    EXPECT_EQ(db.label, "Data source:");
    EXPECT_EQ(db.help, "Choose or type the name of an ODBC data source.");
    EXPECT_EQ(db.kind, 'C');
    EXPECT_EQ(db.choices, (std::vector<std::string>{"A", "a_data_source_name_longer_than_32_bytes", "b", "c"}));
    EXPECT_EQ(db.value, "c");
    EXPECT_EQ(uid.label, "User name:");
    EXPECT_EQ(uid.help, "Type the user name for the data source.");
    EXPECT_EQ(uid.kind, 'T');
    EXPECT_EQ(uid.echo, 0);
    EXPECT_EQ(uid.value, "alice");
    EXPECT_EQ(pwd.label, "Password:");
    EXPECT_EQ(pwd.help, "Type the password of the user.");
    EXPECT_EQ(pwd.kind, 'T');
    EXPECT_EQ(pwd.echo, '*');
    EXPECT_EQ(pwd.value, "XXXXXXX") << "the host's record of a dialog never holds the password";
}

// With no data sources, the DB field is typed text with no choices. A nullopt answer keeps the UID
// record itself, and a PWD never given stays absent.
TEST_F(DataSourcePrompt, WithoutDataSourcesTheSourceIsTypedAndUnchangedFieldsKeepTheirOptions) {
    odbc_ini_override ini("");
    assign("UID=alice");
    const std::vector<const optvalue*> before = values();
    standin::prompt_script({0, "typed_dsn", std::nullopt, std::nullopt});

    ASSERT_EQ(prompt_data_source(lib_), 0);
    EXPECT_EQ(text_of(lib(LIB_DB)), "typed_dsn");
    EXPECT_EQ(lib(LIB_UID).value, before[1]) << "a kept answer stores nothing";
    EXPECT_FALSE(lib(LIB_PWD).present);

    const auto shown = standin::prompts_shown_take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].fields[0].kind, 'T');
    EXPECT_TRUE(shown[0].fields[0].choices.empty());
    EXPECT_EQ(shown[0].fields[0].label, "Data source:");
    EXPECT_EQ(shown[0].fields[0].help, "Choose or type the name of an ODBC data source.");
}

// An empty answer marks its option absent, while a nullopt answer leaves DB at "x".
TEST_F(DataSourcePrompt, AClearedFieldMarksItsOptionNotGiven) {
    odbc_ini_override ini("");
    assign("DB=x UID=alice PWD=secret");
    standin::prompt_script({0, std::nullopt, "", ""});
    ASSERT_EQ(prompt_data_source(lib_), 0);
    EXPECT_FALSE(lib(LIB_UID).present);
    EXPECT_FALSE(lib(LIB_PWD).present);
    EXPECT_EQ(text_of(lib(LIB_DB)), "x");
}

// A cancel and a failing dialog: the status comes back, no option changes,
// nothing stays allocated.
TEST_F(DataSourcePrompt, ACancelOrAFailingDialogLeavesTheOptionsAndNothingElse) {
    odbc_ini_override ini(dsn_section("one"));
    struct case_row {
        int32_t outcome;
        int32_t expected;
    };
    for (const case_row& c : {case_row{PROMPT_CANCELLED, DBU_PROMPT_CANCELLED}, case_row{HOST_EREFUSED, HOST_EREFUSED}}) {
        SCOPED_TRACE(c.outcome);
        assign("DB=one UID=alice PWD=secret");
        const std::vector<const optvalue*> before = values();
        const int64_t blocks = standin::blocks_outstanding();
        standin::prompt_script({c.outcome, "other", "bob", "pw"});
        EXPECT_EQ(prompt_data_source(lib_), c.expected);
        EXPECT_EQ(values(), before);
        EXPECT_EQ(text_of(lib(LIB_PWD)), "secret");
        EXPECT_EQ(standin::blocks_outstanding(), blocks);
        EXPECT_EQ(standin::prompts_shown_take().size(), 1u);
    }
}

TEST_F(DataSourcePrompt, WithNoScriptAndNoTerminalTheDialogSaysSo) {
    // Without a script the dialog reads the standard input, so the test only runs where that is
    // not a terminal.
    if (::isatty(STDIN_FILENO)) GTEST_SKIP() << "the standard input is a terminal";
    odbc_ini_override ini("");
    assign("UID=alice");
    const int64_t blocks = standin::blocks_outstanding();
    EXPECT_EQ(prompt_data_source(lib_), DV_PROMPT_NOTERMINAL);
    EXPECT_EQ(standin::blocks_outstanding(), blocks);
}

// Every allocation of the prompt (the driver's lists and record, DRAVELLO's
// field buffers and option values) fails in turn: each failure answers
// X_ENOMEM and leaves only the option values stored before it.
TEST_F(DataSourcePrompt, EveryAllocationFailureReturnsItsStatusAndLeavesNothing) {
    odbc_ini_override ini(dsn_section("b") + dsn_section("A"));
    int32_t rc = -1;
    int64_t nth = 1;
    // Fails the first, second and later allocations in turn until a call succeeds or nth reaches
    // 200. Success at the k-th allocation leaves nth at k+1, so the check below means at least six
    // allocations failed first.
    for (; rc != 0 && nth < 200; ++nth) {
        SCOPED_TRACE(nth);
        release_all();
        assign("DB=b UID=alice PWD=old");
        const std::vector<const optvalue*> before = values();
        const int64_t blocks = standin::blocks_outstanding();
        // A script is queued only when none is pending, because a failure before the dialog reads
        // its script leaves that script queued.
        if (standin::prompt_scripts_pending() == 0) standin::prompt_script({0, "A", "bob", "new"});
        standin::fail_allocation(nth);
        rc = prompt_data_source(lib_);
        standin::fail_allocation(0);
        int64_t stored = 0;
        const std::vector<const optvalue*> after = values();
        for (size_t i = 0; i < after.size(); ++i) stored += after[i] != before[i];
        // Each option value stored before the failure accounts for three blocks, and nothing else
        // may remain.
        EXPECT_EQ(standin::blocks_outstanding() - blocks, 3 * stored);
        if (rc != 0) {
            EXPECT_EQ(rc, X_ENOMEM);
        }
    }
    EXPECT_EQ(rc, 0);
    EXPECT_GT(nth, 6) << "the sweep reached the dialog's own allocations";
    EXPECT_EQ(text_of(lib(LIB_PWD)), "new");
}

}  // namespace
