// Connection strings: the brace rule that keeps a value from adding a
// keyword, the keyword look-up that a completed string is taken apart with,
// and the masked copy that is all anyone is shown.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/connect_text.h"

namespace {

std::string pair_of(const std::string& value, conn_value_form form = conn_value_form::literal) {
    char buffer[CONN_TEXT_MAX + 1] = {};
    conn_text text{buffer, sizeof buffer, 0, false};
    conn_text_add_pair(&text, "PWD", value.data(), static_cast<int32_t>(value.size()), form);
    return buffer;
}

TEST(ConnectText, ValuesThatCouldAddAKeywordAreBraced) {
    const struct {
        std::string value, expected;
    } cases[] = {
        {"plain", "PWD=plain;"},
        {"a;DRIVER=/tmp/evil.so", "PWD={a;DRIVER=/tmp/evil.so};"},
        {"x}y", "PWD=x}y;"},  // psqlODBC takes a user name's braces as its text
        {"{open", "PWD={{open};"},
        {" lead", "PWD= lead;"},
        {"trail ", "PWD=trail ;"},
        {"k=v", "PWD=k=v;"},
        {"{br}", "PWD={{br}}};"},  // a password that is itself in braces
        {"{a}b}", "PWD={{a}}b}}};"},
    };
    for (const auto& c : cases) EXPECT_EQ(pair_of(c.value), c.expected) << c.value;
    // As a completed string hands a value back, it stands.
    EXPECT_EQ(pair_of("{already;braced}", conn_value_form::as_completed), "PWD={already;braced};");
    EXPECT_EQ(pair_of("{a}b}", conn_value_form::as_completed), "PWD={{a}}b}}};");
}

TEST(ConnectText, APairThatDoesNotFitIsLeftOutWhole) {
    char buffer[16] = {};
    conn_text text{buffer, sizeof buffer, 0, false};
    conn_text_add_pair(&text, "DSN", "abc", 3);
    conn_text_add_pair(&text, "PWD", "longsecret", 10);
    EXPECT_STREQ(buffer, "DSN=abc;");
    EXPECT_TRUE(text.cut);
}

TEST(ConnectText, KeywordsAreFoundWithTheBraceRule) {
    const std::string s = "FILEDSN=x;DSN=real;PWD={p;UID=evil}};x};UID=user;Server = host ";
    const char* v = nullptr;
    int32_t n = 0;
    ASSERT_TRUE(conn_find_value(s.data(), static_cast<int32_t>(s.size()), "DSN", &v, &n));
    EXPECT_EQ(std::string(v, n), "real");
    ASSERT_TRUE(conn_find_value(s.data(), static_cast<int32_t>(s.size()), "uid", &v, &n));
    EXPECT_EQ(std::string(v, n), "user");
    ASSERT_TRUE(conn_find_value(s.data(), static_cast<int32_t>(s.size()), "PWD", &v, &n));
    EXPECT_EQ(std::string(v, n), "{p;UID=evil}};x}");
    ASSERT_TRUE(conn_find_value(s.data(), static_cast<int32_t>(s.size()), "SERVER", &v, &n));
    EXPECT_EQ(std::string(v, n), " host ");
    const std::string unclosed = "DSN=a;PWD={never closed";
    EXPECT_FALSE(conn_find_value(unclosed.data(), static_cast<int32_t>(unclosed.size()), "PWD", &v, &n));
}

TEST(ConnectText, SecretValuesAreMasked) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"DSN=a;UID=u;PWD=secret;", "DSN=a;UID=u;PWD=XXXXXXX;"},
        {"DSN=a;PWD={s;e}}c};X=1", "DSN=a;PWD=XXXXXXX;X=1"},
        {"Password=pw;Token=t", "Password=XXXXXXX;Token=XXXXXXX"},
        {"DSN=a;PWD={unclosed;UID=x", "DSN=a;XXXXXXX"},
    };
    for (const auto& c : cases) {
        char out[CONN_TEXT_MAX + 1];
        conn_mask(c.in.data(), static_cast<int32_t>(c.in.size()), out, sizeof out);
        EXPECT_EQ(std::string(out), c.out) << c.in;
    }
}

}  // namespace
