// The prompt's text dialog: over a pipe, what each answer does to the
// fields (a number picks a listed source, Enter keeps, the end of the input
// cancels and changes nothing, an over-long line is asked again); over a
// pseudo-terminal, the whole prompt of a connect as a user at a terminal
// sees it, the password read with the echo off.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/core/data_source_prompt.h"
#include "records/option_names.h"
#include "odbclayer/odbc_vector.h"
#include "platform/dravello/prompt_dialog.h"
#include "platform/dravello/prompt_services.h"
#include "tests/engine/options_fixture.h"
#include "tests/platform/host_test_support.h"
#include "tests/support/pseudo_terminal.h"

namespace {

using namespace std::chrono_literals;
using namespace options_test;

// A pipe end that closes itself.
struct fd_pair {
    // Each end is -1 when it is not open. If pipe() fails, both stay -1, and close_write and the
    // destructor then close nothing.
    int read_end = -1, write_end = -1;
    fd_pair() {
        int fds[2];
        // The comma operator stores both ends only when pipe() succeeds.
        if (::pipe(fds) == 0) read_end = fds[0], write_end = fds[1];
    }
    ~fd_pair() {
        close_write();
        if (read_end >= 0) ::close(read_end);
    }
    void close_write() {
        // Resetting to -1 keeps the destructor from closing this descriptor a second time. Closing
        // the write end is what lets the reading side see end-of-file.
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
};

// Reads until read() returns 0 (end-of-file) or -1. It returns only after every write end is
// closed, which run does before calling it.
std::string drain(int fd) {
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// The dialog lists these names as choices 1 to 3, in this order, as the first test's expected
// listing shows.
const prompt_choice k_sources[] = {{"A", 1, 0}, {"b", 1, 0}, {"kst_sqlite", 10, 0}};

// Three fields as the driver defines them, each with a value buffer from a
// host pool.
class PromptDialog : public ::testing::Test {
protected:
    // The pool is created first because define stores each value in it.
    void SetUp() override {
        start_host();
        ASSERT_EQ(host_call<svc::pool_create>(standin::host(), &pool_, 0, 0, 0, standin::host()->task), 0);
        // Zeroing the record leaves every other member 0, including given, which one test sets to
        // 1 afterwards.
        std::memset(&record_, 0, sizeof record_);
        std::memset(&title_, 0, sizeof title_);
        std::strcpy(title_.text, "ODBC Data Source Connection");
        // The starting source "b" is also listed choice 2, so a kept value and a picked one can
        // look the same.
        define(0, "Data source:", 'C', 0, "b");
        record_.field[0].choices = k_sources;
        record_.field[0].choice_count = 3;
        define(1, "User name:", 'T', 0, "alice");
        // The non-zero echo marks the password as hidden. The tests check that its value "secret"
        // never appears in the output.
        define(2, "Password:", 'T', '*', "secret");
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the pool is destroyed before the host stops.
        host_call<svc::pool_destroy>(standin::host(), pool_);
        stop_host();
    }
    // An ASSERT failing here returns only from define. SetUp then carries on, with the test
    // already marked failed.
    void define(int i, const char* label, char kind, char echo, const char* value) {
        prompt_field& f = record_.field[i];
        f.label = label;
        f.label_length = static_cast<int32_t>(std::strlen(label));
        f.kind = kind;
        f.echo = echo;
        ASSERT_EQ(set_prompt_value(&f, pool_, value, static_cast<int32_t>(std::strlen(value))), 0);
    }
    std::string value(int i) const { return record_.field[i].value; }

    // Runs the dialog on the input text; its output.
    int32_t run(const std::string& input, std::string* output = nullptr) {
        // The whole input is written and its write end closed before the dialog starts. The dialog
        // therefore meets end-of-file right after the last line, which is how the cancel cases are
        // produced.
        fd_pair in, out;
        EXPECT_EQ(::write(in.write_end, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        in.close_write();
        // The dialog reads the pipe and writes into out. The 3 is the number of fields in record_.
        const int32_t rc = run_text_dialog(in.read_end, out.write_end, &title_, &record_, 3, pool_);
        // Without this close, drain would wait forever for end-of-file.
        out.close_write();
        const std::string text = drain(out.read_end);
        if (output) *output = text;
        return rc;
    }

    host_pool* pool_ = nullptr;
    prompt_record record_;
    prompt_title title_;
    watchdog guard{30s};
};

TEST_F(PromptDialog, ANumberPicksAListedSourceAndEnterKeepsAValue) {
    std::string out;
    ASSERT_EQ(run("3\n\nnew pass; }\n", &out), PROMPT_CONFIRMED);
    EXPECT_EQ(value(0), "kst_sqlite");
    EXPECT_EQ(value(1), "alice");
    EXPECT_EQ(value(2), "new pass; }");
    EXPECT_NE(out.find("ODBC Data Source Connection"), std::string::npos);
    // Each choice is printed as two spaces, its number, two spaces and its name.
    EXPECT_NE(out.find("  1  A\n  2  b\n  3  kst_sqlite\n"), std::string::npos) << out;
    EXPECT_NE(out.find("User name: [alice] "), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << "a hidden value is never shown";
}

TEST_F(PromptDialog, ATypedNameIsTheNameAndANumberOutsideTheListIsAskedAgain) {
    // An answer that is not a number becomes the source name as typed. The two empty lines keep
    // the user name and password.
    ASSERT_EQ(run("other_dsn\n\n\n"), PROMPT_CONFIRMED);
    EXPECT_EQ(value(0), "other_dsn");
    std::string out;
    // "7" is beyond the three choices, so the source is asked again. "2" then picks "b", and two
    // Enters finish.
    ASSERT_EQ(run("7\n2\n\n\n", &out), PROMPT_CONFIRMED);
    EXPECT_EQ(value(0), "b");
    EXPECT_NE(out.find("There is no choice 7; type a number from 1 to 3"), std::string::npos) << out;
}

// A value the library's options gave is shown and taken; the password is
// asked all the same (Enter keeps it).
TEST_F(PromptDialog, GivenValuesAreNotAskedButThePasswordIs) {
    record_.field[0].given = 1;
    record_.field[1].given = 1;
    record_.field[2].given = 1;
    std::string out;
    // Only the password is read, so this single line completes the dialog.
    ASSERT_EQ(run("typed\n", &out), PROMPT_CONFIRMED);
    EXPECT_EQ(value(0), "b");
    EXPECT_EQ(value(1), "alice");
    EXPECT_EQ(value(2), "typed");
    // A given value is printed as "label: value", without the bracketed default that an asked
    // field shows.
    EXPECT_NE(out.find("Data source: b\nUser name: alice\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("User name: [alice]"), std::string::npos) << out;
}

TEST_F(PromptDialog, TheEndOfTheInputCancelsAndChangesNoField) {
    // Each input ends before all three fields are answered. The last one ends mid-line with no
    // newline. The fields must stay unchanged, so no answer may be stored before the whole dialog
    // is confirmed.
    for (const char* input : {"", "A\n", "A\nbob\n", "A\nbob\npartial"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(run(input), PROMPT_CANCELLED);
        EXPECT_EQ(value(0), "b");
        EXPECT_EQ(value(1), "alice");
        EXPECT_EQ(value(2), "secret");
    }
}

TEST_F(PromptDialog, AnOverlongAnswerIsAskedAgain) {
    std::string out;
    const std::string long_line(PROMPT_LINE_MAX + 1, 'u');
    // Enter keeps the source. One byte over PROMPT_LINE_MAX is refused and the user name is asked
    // again. Exactly PROMPT_LINE_MAX bytes is accepted. The final Enter keeps the password.
    ASSERT_EQ(run("\n" + long_line + "\n" + std::string(PROMPT_LINE_MAX, 'v') + "\n\n", &out), PROMPT_CONFIRMED);
    EXPECT_EQ(value(1), std::string(PROMPT_LINE_MAX, 'v'));
    // The expected text ties this test to a PROMPT_LINE_MAX of 1024.
    EXPECT_NE(out.find("longer than 1024 bytes"), std::string::npos);
}

// ---- at a terminal ------------------------------------------------------------

using testenv::pseudo_terminal;

// Supplies vector_, lib_, library() and lib() for the terminal test.
class TerminalPrompt : public options_host {};

// The listing's environment cannot be made: the source is then typed.
int32_t no_environment(void** henv, diag_record*) {
    *henv = nullptr;
    return -1;
}

TEST_F(TerminalPrompt, AUserAtATerminalAnswersAndThePasswordIsNotEchoed) {
    pseudo_terminal tty;
    // Hosts without a pseudo-terminal skip the test instead of failing it.
    if (!tty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
    watchdog guard{60s};
    // The engine's show, read and field functions are placed in the slots, so prompt_data_source
    // goes through the real dialog.
    vector_->set_slot(SLOT_ENG_PROMPT_SHOW, reinterpret_cast<const void*>(&eng_prompt_show));
    vector_->set_slot(SLOT_ENG_PROMPT_READ, reinterpret_cast<const void*>(&eng_prompt_read));
    vector_->set_slot(SLOT_ENG_PROMPT_FIELD, reinterpret_cast<const void*>(&eng_prompt_field));
    odbc_vector odbc{};
    // odbc is value-initialised, so every other slot is empty. Only the environment allocation is
    // answered, and it fails.
    odbc.slot[OV_SQLALLOCHANDLE_ENV] = reinterpret_cast<const void*>(&no_environment);
    standin::bind_test_vector(ODBC_INTERFACE_NUMBER, &odbc);
    // PWD=secret makes the password a given value. Its prompt therefore offers Enter to keep it
    // instead of showing it.
    ASSERT_EQ(library("PWD=secret"), 0);
    // The dialog reads and writes the slave side, and the test types on the other side through
    // tty.
    standin::prompt_terminal(tty.slave(), tty.slave());

    std::atomic<int32_t> rc{-1};
    // The dialog blocks reading the terminal, so it runs on its own thread while this thread waits
    // for each prompt and types.
    std::thread dialog([&] { rc = prompt_data_source(lib_); });
    // Each answer is typed only after its prompt has appeared. A wait that fails short-circuits
    // the rest of the chain and leaves answered false.
    const bool answered = tty.wait_for("Data source: ") && (tty.type("kst_sqlite\n"), tty.wait_for("User name: ")) &&
                          (tty.type("carol\n"), tty.wait_for("Password: [Enter keeps the one given] ")) &&
                          (tty.type("hunter2\n"), true);
    dialog.join();
    // The terminal and vector are released before the first ASSERT, which would return early and
    // leave them bound.
    standin::prompt_terminal(-1, -1);
    standin::unbind_test_vector(ODBC_INTERFACE_NUMBER);
    ASSERT_TRUE(answered) << tty.seen();

    EXPECT_EQ(rc.load(), 0);
    EXPECT_EQ(text_of(lib(LIB_DB)), "kst_sqlite");
    EXPECT_EQ(text_of(lib(LIB_UID)), "carol");
    EXPECT_EQ(text_of(lib(LIB_PWD)), "hunter2");
    // Waits for the newline that follows the password so that any echo of it would already be in
    // seen().
    tty.wait_for("\n");
    EXPECT_NE(tty.seen().find("kst_sqlite"), std::string::npos) << "a plain answer is echoed";
    EXPECT_EQ(tty.seen().find("hunter2"), std::string::npos) << tty.seen();
    termios mode{};
    ASSERT_EQ(::tcgetattr(tty.slave(), &mode), 0);
    // Reading the password turned echo off. This checks that it was turned back on afterwards.
    EXPECT_TRUE(mode.c_lflag & ECHO) << "the echo is back on";
}

}  // namespace
