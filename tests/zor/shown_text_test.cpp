// Text from outside as zor shows it on a terminal: no byte of it can drive
// the terminal, and what is no control character stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "tools/zor/shown_text.h"

namespace {

TEST(ShownText, ControlCharactersAndBrokenUtf8AreEscaped) {
    struct row {
        std::string text, shown;
    } rows[] = {
        {"plain K\xC3\xB6ln \xE5\xAF\xBF \xF0\x9F\x98\x80 \\n", "plain K\xC3\xB6ln \xE5\xAF\xBF \xF0\x9F\x98\x80 \\n"},
        {"2021\x1b]0;pwned\x07\x1b[2J\r", "2021\\x1b]0;pwned\\x07\\x1b[2J\\r"},
        {"a\tb\nc", "a\\tb\\x0ac"},
        {std::string("w\0zz\x7f", 5), "w\\x00zz\\x7f"},
        {"\xC2\x85\xC2\x9B[2J\xC2\xA0", "\\u0085\\u009b[2J\xC2\xA0"},  // C1 controls; a no-break space stays
        {"\xFF\xC3(\xE0\x80\x80\xED\xA0\x80", "\\xff\\xc3(\\xe0\\x80\\x80\\xed\\xa0\\x80"},  // no UTF-8: lone, overlong, surrogate
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.shown);
        EXPECT_EQ(shown_text(r.text), r.shown);
    }
    // A message keeps its line ends; each line is escaped alike.
    EXPECT_EQ(shown_message("ERROR: bad\r\nLINE 1: x\x1b[2J\n"), "ERROR: bad\nLINE 1: x\\x1b[2J\n");
}

}  // namespace
