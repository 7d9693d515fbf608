// The data-source prompt of a connect, answered by a scripted dialog: asked
// for by CONNPROMPT=YES or by the connection block, shown once per
// connection, shown again after a connect that fails behind it (with the
// failure's message issued first), and a cancel that leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/status_codes.h"
#include "tests/integration/connect_fixture.h"

namespace {

using Prompt = connect_test::engine_host;

struct prompt_case {
    const char* name;
    std::vector<standin::prompt_answers> answers;  // one per prompt, in order
    int32_t status;
    size_t failures_issued;  // messages of a failed connect shown before a prompt came again
};

TEST_F(Prompt, ThePromptFillsTheOptionsAndComesAgainAfterAFailedConnect) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    const standin::prompt_answers good{0, d.dsn, d.uid, d.pwd};
    const standin::prompt_answers wrong_password{0, d.dsn, d.uid, std::string("not the password")};
    const standin::prompt_answers no_source{0, std::string("no_such_source"), std::nullopt, std::nullopt};
    const standin::prompt_answers cancel{1, std::nullopt, std::nullopt, std::nullopt};
    const prompt_case cases[] = {
        {"answered", {good}, 0, 0},
        {"cancelled", {cancel}, DBU_PROMPT_CANCELLED, 0},
        {"wrong password, then answered", {wrong_password, good}, 0, 1},
        {"unknown source twice, then answered", {no_source, no_source, good}, 0, 2},
        {"wrong password, then cancelled", {wrong_password, cancel}, DBU_PROMPT_CANCELLED, 1},
        {"dialog failing", {{HOST_EREFUSED, std::nullopt, std::nullopt, std::nullopt}}, HOST_EREFUSED, 0},
        // Three attempts at most: the third failure is the connect's.
        {"wrong password thrice", {wrong_password, wrong_password, wrong_password}, DBU_CONNECT, 2},
    };
    for (const prompt_case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::trace_switch(TRACE_DRIVER, true);
        conn_block* lib = library("DB=" + d.dsn + " UID=somebody PWD=\"first try\" CONNPROMPT=YES");
        ASSERT_NE(lib, nullptr);
        for (const auto& a : c.answers) standin::prompt_script(a);
        (void)standin::issued_messages_take();

        EXPECT_EQ(ops_->connect_library(vector(), lib), c.status) << lib->error.msg_text;
        EXPECT_EQ(standin::prompt_scripts_pending(), 0u) << "every scripted prompt was shown";
        EXPECT_EQ(standin::prompts_shown_take().size(), c.answers.size());
        const auto issued = standin::issued_messages_take();
        EXPECT_EQ(issued.size(), c.failures_issued);
        for (const std::string& m : issued) {
            EXPECT_NE(m.find("CLI error trying to establish connection"), std::string::npos) << m;
            EXPECT_EQ(m.find(d.pwd), std::string::npos) << m;
        }
        for (const std::string& line : standin::trace_take()) EXPECT_EQ(line.find(d.pwd), std::string::npos) << line;
        if (c.status == 0) {
            EXPECT_TRUE(lib->prompt & CONN_PROMPT_SHOWN);
            ASSERT_NE(record(lib), nullptr);
            EXPECT_STREQ(record(lib)->uid.text, d.uid.c_str()) << "the answers replace the options";
            EXPECT_EQ(count(), 1);
            EXPECT_EQ(ops_->disconnect_library(vector(), lib), 0);
        } else {
            EXPECT_EQ(lib->pdbconstr, nullptr);
            EXPECT_EQ(count(), 0);
        }
        EXPECT_EQ(ctx()->henv, nullptr);
        ops_->release_library(vector(), lib);
        standin::trace_switch(TRACE_DRIVER, false);
    }
}

// The connection block's own request prompts too; once shown, a later
// connect of the same library does not prompt again; without either, no
// prompt is shown.
TEST_F(Prompt, ThePromptIsShownOncePerConnectionAndOnlyWhenAskedFor) {
    KST_REQUIRE_DSN(d, testenv::source::sqlite);
    conn_block* asked = library("DB=placeholder");
    ASSERT_NE(asked, nullptr);
    asked->prompt |= CONN_PROMPT_FIRST;
    standin::prompt_script({0, d.dsn, std::nullopt, std::nullopt});
    ASSERT_EQ(ops_->connect_library(vector(), asked), 0) << asked->error.msg_text;
    EXPECT_EQ(standin::prompts_shown_take().size(), 1u);
    EXPECT_EQ(ops_->disconnect_library(vector(), asked), 0);
    ASSERT_EQ(ops_->connect_library(vector(), asked), 0) << "the DB the prompt gave stays";
    EXPECT_TRUE(standin::prompts_shown_take().empty());
    EXPECT_EQ(ops_->disconnect_library(vector(), asked), 0);
    ops_->release_library(vector(), asked);

    conn_block* plain = library("DB=" + d.dsn + " CONNPROMPT=NO");
    ASSERT_EQ(ops_->connect_library(vector(), plain), 0);
    EXPECT_TRUE(standin::prompts_shown_take().empty());
    EXPECT_EQ(ops_->disconnect_library(vector(), plain), 0);
    ops_->release_library(vector(), plain);
}

}  // namespace
