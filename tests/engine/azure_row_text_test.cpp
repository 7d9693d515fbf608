// Rows of an Azure Synapse load as delimited UTF-8 lines: hostile values,
// quoting by default and with BL_USE_ESCAPE, shortest exact floats.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/bulk/azure_row_text.h"
#include "engine/bulk/azure_status.h"

namespace {

std::string line_of(const azure_text_rules& rules, std::initializer_list<const char*> values) {
    azure_line line(rules);
    line.begin();
    for (const char* v : values) {
        uint8_t bad = 0;
        if (!v)
            line.empty();
        else
            EXPECT_EQ(line.character(v, std::strlen(v), &bad), 0) << v;
    }
    return std::string(line.finish());
}

TEST(AzureRowText, HostileCharacterValues) {
    const azure_text_rules plain{};  // default WITH clause
    azure_text_rules pipe{};
    pipe.delimiter = '|';
    azure_text_rules escape{};
    escape.use_escape = true;
    azure_text_rules own_options{};
    own_options.auto_quote = false;
    struct row {
        const azure_text_rules* rules;
        const char* value;  // null = missing
        std::string field;  // the line without its line feed
    } rows[] = {
        {&plain, "abc", "abc"},
        {&plain, nullptr, ""},
        {&plain, "", ""},
        {&plain, "a\x07" "b", "\"a\x07" "b\""},
        {&plain, "say \"hi\"", "\"say \"\"hi\"\"\""},
        {&plain, "two\nlines", "\"two\nlines\""},
        {&plain, "cr\rhere", "\"cr\rhere\""},
        {&plain, "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {&pipe, "a|b", "\"a|b\""},
        {&pipe, "a\x07" "b", "a\x07" "b"},
        {&escape, "abc", "\"abc\""},
        {&escape, "", ""},
        {&escape, "a\"b", "\"a\"\"b\""},
        {&own_options, "a\x07" "b\"", "a\x07" "b\""},  // the user's own convention: as it is
    };
    for (const row& r : rows)
        EXPECT_EQ(line_of(*r.rules, {r.value}), r.field + "\n") << (r.value ? r.value : "(missing)");
    EXPECT_EQ(line_of(plain, {"1", nullptr, "abc"}), "1\x07\x07" "abc\n");
}

TEST(AzureRowText, NulAndBadOrCutUtf8InsideQuotes) {
    azure_text_rules escape{};
    escape.use_escape = true;
    azure_line line(escape);
    line.begin();
    uint8_t bad = 0;
    ASSERT_EQ(line.character("a\0b", 3, &bad), 0);
    EXPECT_EQ(line.finish(), "\"a b\"\n");
    struct cut {
        std::string bytes;
        uint8_t bad;
    } cuts[] = {{"ok\xFF", 0xFF}, {"ok\x80", 0x80}, {"ok\xC3", 0xC3}, {"ok\xE2\x82", 0xE2}, {"\xF0\x9F\x98", 0xF0}};
    for (const cut& c : cuts) {
        // The value ends at its length: a sequence cut there must not be read on.
        std::string storage = c.bytes + "\x82\xAC";
        line.begin();
        EXPECT_EQ(line.character(storage.data(), c.bytes.size(), &bad), AZ_BAD_BYTES);
        EXPECT_EQ(bad, c.bad);
        EXPECT_EQ(line.finish(), "");  // nothing of the refused value stays
    }
}

TEST(AzureRowText, NumbersInTheirShortestExactForm) {
    azure_line line(azure_text_rules{});
    const double missing = std::numeric_limits<double>::quiet_NaN();
    struct num {
        double v;
        azure_number form;
        int decimals;
        const char* text;
    } nums[] = {
        {0.1, azure_number::floating, 0, "0.1"},
        {1e-300, azure_number::floating, 0, "1e-300"},
        {1.7976931348623157e308, azure_number::floating, 0, "1.7976931348623157e+308"},
        {-2.5, azure_number::floating, 0, "-2.5"},
        {123.456, azure_number::fixed, 2, "123.46"},
        {1e300, azure_number::fixed, 2, "1e+300"},  // wider than its area: the exact short form
        {-42, azure_number::integer, 0, "-42"},
        {missing, azure_number::floating, 0, ""},
    };
    for (const num& n : nums) {
        line.begin();
        line.number(n.v, n.form, n.decimals);
        EXPECT_EQ(line.finish(), std::string(n.text) + "\n") << n.text;
    }
    for (double v : {0.1, 1e-300, 123456789.123456789, 5e-324}) {
        line.begin();
        line.number(v, azure_number::floating);
        std::string t(line.finish());
        t.pop_back();
        EXPECT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
    }
}

}  // namespace
