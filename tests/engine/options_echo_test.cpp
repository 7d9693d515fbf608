// What the messages of bad option text show of the user's input: never a
// secret value, not even its words that stray after a blank; a NUL byte
// refused before it can cut a value short; names and values from the text
// bounded to a marked prefix.
#include <string>

#include "tests/engine/options_fixture.h"

namespace {

using namespace options_test;

using OptionEcho = options_host;

TEST_F(OptionEcho, MessagesShowNoSecretAndABoundedEcho) {
    using namespace std::string_literals;
    const std::string long_name = "NOSUCH" + std::string(200, 'A');
    const std::string long_number(100, '9');
    // A value of two-byte characters is cut between characters.
    std::string wide_value = "X";
    for (int i = 0; i < 40; ++i) wide_value += "\xC3\xA9";
    struct row {
        std::string text;
        bool library;
        int32_t status;
        std::string shows;      // the message holds this
        std::string never;      // and never this
    };
    const row rows[] = {
        {"UID=u PWD=my secret", true, OPT_SECRETWORD, "option PWD is followed by a word", "secret"},
        {"UID=u PWD=my secret words DB=x", true, OPT_SECRETWORD, "must be quoted: PWD=\"...\"", "words"},
        {"BL_SECRET=k3y more", false, OPT_SECRETWORD, "option BL_SECRET", "more"},
        {"PWD=my secret=part", true, OPT_SECRETWORD, "option PWD", "secret"},
        // A known option after a secret value is read as that option.
        {"PWD=pw READBUFF=x", true, OPT_BADNUMBER, "The value x of option READBUFF", "pw"},
        // A word after an ordinary value is just an unknown option.
        {"UID=u DB=a b", true, OPT_UNKNOWN, "The option b is not known", "PWD"},
        {"UID=u PWD=sec\0ret DB=x"s, true, OPT_NULBYTE, "NUL byte at position 14", "ret"},
        {"BULKLOAD=YES\0BL_SECRET=hidden"s, false, OPT_NULBYTE, "position 13", "hidden"},
        {long_name + "=1", true, OPT_UNKNOWN, long_name.substr(0, 64) + "... is not known", long_name.substr(0, 65)},
        {"READBUFF=" + long_number, true, OPT_BADNUMBER, long_number.substr(0, 64) + "...", long_number.substr(0, 65)},
        {"CURSOR_TYPE=" + wide_value, true, OPT_BADKEYWORD, wide_value.substr(0, 63) + "...", wide_value.substr(0, 64)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        const int32_t rc = r.library ? library(r.text) : dataset(r.text);
        ASSERT_EQ(rc, r.status);
        const std::string message = standin::status_message(rc);
        EXPECT_NE(message.find(r.shows), std::string::npos) << message;
        EXPECT_EQ(message.find(r.never), std::string::npos) << message;
    }
}

// Quoted, a secret holding blanks is one value, and the options after it
// are read as options.
TEST_F(OptionEcho, AQuotedSecretWithBlanksIsOneValue) {
    ASSERT_EQ(library("UID=u PWD='my secret' DB=x"), 0);
    EXPECT_EQ(text_of(lib(LIB_PWD)), "my secret");
    EXPECT_EQ(text_of(lib(LIB_DB)), "x");
}

}  // namespace
