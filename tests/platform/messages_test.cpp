// Messages: substitution values (integers by address, lengths that count
// the NUL), status texts, issuing at once, and message texts into buffers.
#include <cstring>

#include "host/status_codes.h"
#include "host_test_support.h"

namespace {

using Messages = HostTest;

TEST_F(Messages, SubstitutionValuesFillTheStatusText) {
    host_call<svc::set_msg_params>(hv, 2, "SQLSRV", 7, "VALLOMIR", 9);
    EXPECT_EQ(standin::message_params(), (std::vector<std::string>{"SQLSRV", "VALLOMIR"}));
    EXPECT_EQ(standin::status_message(DBU_MODLOAD), "ERROR: The SQLSRV engine cannot load the module VALLOMIR.");

    int32_t name_length = 4;
    host_call<svc::set_msg_params>(hv, 2, reinterpret_cast<const char*>(&name_length), 4, "TYPE", 4);
    EXPECT_EQ(standin::message_params(), (std::vector<std::string>{"4", "TYPE"}));
    EXPECT_EQ(standin::status_message(OPT_REFUSED), "ERROR: The option TYPE is not valid for this engine or in this context.");

    host_call<svc::set_msg_params>(hv, 1, "READBUFF", 8);
    EXPECT_EQ(standin::status_message(DBU_BUFFSIZE), "ERROR: The value of READBUFF must be between 0 and 32767.");
}

TEST_F(Messages, AtMostTenValuesAreKeptAndMissingOnesAreEmpty) {
    host_call<svc::set_msg_params>(hv, 11, "a", 1, "b", 1, "c", 1, "d", 1, "e", 1, "f", 1, "g", 1, "h", 1, "i", 1, "j",
                                   1, "k", 1);
    EXPECT_EQ(standin::message_params().size(), 10u);
    host_call<svc::set_msg_params>(hv, 0);
    EXPECT_EQ(standin::status_message(OPT_BADVALUE), "ERROR: Invalid value for option .");
}

TEST_F(Messages, StatusTexts) {
    struct {
        status_t status;
        const char* text;
    } cases[] = {
        {X_ENOMEM, "ERROR: Out of memory."},
        {X_ENOSUP, "ERROR: Function not supported."},
        {static_cast<status_t>(0x8012ABCDu), "ERROR: Status 0x8012ABCD."},
    };
    for (const auto& c : cases) EXPECT_EQ(standin::status_message(c.status), c.text);
}

TEST_F(Messages, IssuedMessagesAreRecordedAndLogged) {
    host_call<svc::set_msg_params>(hv, 1, "PRESERVE_COMMENTS", 17);
    host_call<svc::put_rc_message>(hv, 0, DBU_NOTE_COMMENTS);
    host_call<svc::put_msg>(hv, 578, 149, 6, "AMOUNT");
    host_call<svc::put_msg>(hv, 591, 79);
    auto issued = standin::issued_messages_take();
    ASSERT_EQ(issued.size(), 3u);
    EXPECT_EQ(issued[0], "NOTE: The option PRESERVE_COMMENTS has no effect in this context.");
    EXPECT_NE(issued[1].find("AMOUNT"), std::string::npos);
    EXPECT_EQ(standin::log_take(), issued);
    EXPECT_TRUE(standin::issued_messages_take().empty());
}

TEST_F(Messages, MessageTextsIntoBuffers) {
    char buf[200];
    int32_t len = 0;
    EXPECT_EQ(host_call<svc::get_msg_text>(hv, 204, 5, buf, 200, &len), 0);
    EXPECT_STREQ(buf, "format");
    EXPECT_EQ(len, 6);
    EXPECT_EQ(host_call<svc::get_msg_text>(hv, 204, 6, buf, 4, &len), 1);  // cut: a warning, not a failure
    EXPECT_STREQ(buf, "inf");
    EXPECT_EQ(len, 8);
    EXPECT_GE(host_call<svc::get_msg_text>(hv, 999, 1, buf, 200, &len), 2);

    int32_t n = host_call<svc::msg_text_to_buffer>(hv, buf, 200, 591, 201);
    EXPECT_GT(n, 0);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf));
    EXPECT_EQ(host_call<svc::msg_text_to_buffer>(hv, buf, 200, 999, 1), 0);
}

// A status with no catalog text reaches the user as a bare number: every
// status of the Azure load, the sign-in and the bulk-copy insert has one, and
// the pairs that carry the toolkit's text show it.
TEST_F(Messages, TheAzureLoadAndSignInStatusesHaveTexts) {
    const uint32_t plain[] = {0x80127991u, 0x80127992u, 0x80127994u, 0x80127995u, 0x80127997u, 0x80127999u,
                              0x8012799Au, 0x8012799Bu, 0x8012799Cu, 0x8012799Du, 0x8012799Eu, 0x801279A0u,
                              0x801279A2u, 0x801279A5u, 0x801279A6u, 0x801279A7u, 0x801279A8u, 0x801279A9u,
                              0x801279AAu, 0x801279ABu, 0x801278EAu, 0x97BFF811u, 0x97BFF812u, 0x97BFF813u,
                              0x97BFF814u, 0x803FC002u, 0x803FC190u, 0x80BFE802u, 0x80BFE804u};
    for (const uint32_t status : plain) {
        const std::string text = standin::status_message(status_of(status));
        EXPECT_EQ(text.find("Status 0x"), std::string::npos) << std::hex << status << ": " << text;
    }
    const uint32_t with_text[] = {0x8012788Du, 0x80127990u, 0x80127993u, 0x80127996u, 0x80127998u, 0x8012799Fu,
                                  0x80121099u, 0x80BFE801u, 0x801279ACu, 0x801279ADu, 0x801279AEu,
                                  0x80127910u};
    for (const uint32_t status : with_text) {
        host_call<svc::set_msg_params>(hv, 1, "the cause", 9);
        const std::string text = standin::status_message(status_of(status));
        EXPECT_NE(text.find("the cause"), std::string::npos) << std::hex << status << ": " << text;
    }
}

// The read and write roads' statuses show the failed call's message (the
// data source's text with its SQLSTATE) that the driver sets with them; a
// block fetch's message is its second substitution text.
TEST_F(Messages, TheRoadsStatusesShowTheDataSourcesMessage) {
    const uint32_t with_cause[] = {0x80127806u, 0x80127809u, 0x80127810u, 0x80127813u, 0x8012781Fu, 0x80127820u,
                                   0x80127824u, 0x80127825u, 0x8012782Eu, 0x80127831u, 0x10127831u, 0x80127833u,
                                   0x80127834u, 0x80127849u, 0x8012784Au, 0x801278E5u};
    for (const uint32_t status : with_cause) {
        host_call<svc::set_msg_params>(hv, 1, "the cause (SQLSTATE 22012)", 26);
        const std::string text = standin::status_message(status_of(status));
        EXPECT_NE(text.find("the cause (SQLSTATE 22012)"), std::string::npos) << std::hex << status << ": " << text;
    }
    const int32_t one = 1;
    for (uint32_t status = 0x90927857u; status <= 0x9092785Bu; ++status) {
        host_call<svc::set_msg_params>(hv, 2, &one, 4, "row lost (SQLSTATE 08S01)", 25);
        const std::string text = standin::status_message(status_of(status));
        EXPECT_EQ(text.rfind("ERROR: Fetch error: row lost (SQLSTATE 08S01)", 0), 0u) << std::hex << status << ": " << text;
    }
    for (const uint32_t status : {0x1012783Cu, 0x8012784Bu, 0x8012784Cu, 0x8012789Cu, 0x8012789Du, 0x80121036u,
                                  0x80121038u, 0x803FC268u, 0x10927857u}) {
        const std::string text = standin::status_message(status_of(status));
        EXPECT_EQ(text.find("Status 0x"), std::string::npos) << std::hex << status << ": " << text;
    }
}

}  // namespace
