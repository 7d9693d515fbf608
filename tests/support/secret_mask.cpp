/*
 * Masks test-data-source passwords in failure messages by wrapping gtest's default result printer.
 * The passwords are the first lines of the files that two environment variables name, read again
 * each time a text is masked. Every event passes to the wrapped printer, and only part results get
 * a rebuilt message.
 */
#include "tests/support/secret_mask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "host/option_records.h"

namespace testenv {
namespace {

std::vector<std::string> secrets() {
    std::vector<std::string> out;
    for (const char* variable : {"KESTRION_TEST_PG_PWD_FILE", "KESTRION_TEST_MARIA_PWD_FILE"}) {
        const char* path = std::getenv(variable);
        // An unset or empty variable names no file and adds nothing.
        if (!path || !*path) continue;
        std::ifstream in(path);
        std::string line;
        // Only the first line counts; an empty one is skipped, since the empty string would be
        // found at every position.
        if (std::getline(in, line) && !line.empty()) out.push_back(line);
    }
    return out;
}

// gtest's printer behind a mask: each event goes through unchanged but a
// failure's text, which is the one place a test's own words are printed.
class masking_printer : public testing::TestEventListener {
public:
    // Takes ownership of the released default printer, which is deleted along with this one.
    explicit masking_printer(testing::TestEventListener* inner) : inner_(inner) {}
    void OnTestProgramStart(const testing::UnitTest& u) override { inner_->OnTestProgramStart(u); }
    void OnTestIterationStart(const testing::UnitTest& u, int i) override { inner_->OnTestIterationStart(u, i); }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override { inner_->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override { inner_->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const testing::TestSuite& s) override { inner_->OnTestSuiteStart(s); }
    void OnTestStart(const testing::TestInfo& t) override { inner_->OnTestStart(t); }
    void OnTestDisabled(const testing::TestInfo& t) override { inner_->OnTestDisabled(t); }
    void OnTestPartResult(const testing::TestPartResult& r) override {
        const std::string message = masked_secrets(r.message());
        // The given result is const, so a new one is built that keeps its type, file and line.
        inner_->OnTestPartResult(
            testing::TestPartResult(r.type(), r.file_name(), r.line_number(), message.c_str()));
    }
    void OnTestEnd(const testing::TestInfo& t) override { inner_->OnTestEnd(t); }
    void OnTestSuiteEnd(const testing::TestSuite& s) override { inner_->OnTestSuiteEnd(s); }
    void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override { inner_->OnEnvironmentsTearDownStart(u); }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override { inner_->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const testing::UnitTest& u, int i) override { inner_->OnTestIterationEnd(u, i); }
    void OnTestProgramEnd(const testing::UnitTest& u) override { inner_->OnTestProgramEnd(u); }

private:
    std::unique_ptr<testing::TestEventListener> inner_;
};

}  // namespace

std::string masked_secrets(std::string text) {
    // Each search restarts after the mask just inserted, so text inside the mask is not matched
    // again; example: secret "pw" in "a pw b pw" gives two replacements.
    for (const std::string& secret : secrets())
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + sizeof SECRET_MASK - 1))
            text.replace(at, secret.size(), SECRET_MASK);
    return text;
}

void mask_secrets_in_test_output() {
    static bool done = false;
    // Later calls return at once, so the printer is wrapped at most once.
    if (done) return;
    done = true;
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    testing::TestEventListener* inner = listeners.Release(listeners.default_result_printer());
    // When no default printer is left to release, nothing is appended and output stays as it was.
    if (inner) listeners.Append(new masking_printer(inner));
}

}  // namespace testenv
