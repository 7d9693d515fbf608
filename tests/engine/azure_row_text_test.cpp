// Rows of an Azure Synapse load as delimited UTF-8 lines: hostile values,
// quoting by default and with BL_USE_ESCAPE, shortest exact floats; the
// text of each host value (timestamps to the nanosecond, binary bytes as
// they are) and the preparation of character values (blank values, BIT,
// the column size, a Latin-1 session's text made UTF-8).
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/bulk/azure_row_text.h"
#include "engine/bulk/external_load.h"
#include "engine/bulk/azure_status.h"
#include "engine/bulk/azure_value_text.h"
#include "engine/query/column_record.h"
#include "engine/query/sql_types.h"
#include "engine/text/text_datetime.h"
#include "host/host_toolkit.h"
#include "tests/engine/datetime_fixture.h"
#include "tests/platform/host_test_support.h"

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
        {&own_options, "a\x0B" "b\"", "a\x0B" "b\""},  // the user's own convention: as it is
    };
    for (const row& r : rows)
        EXPECT_EQ(line_of(*r.rules, {r.value}), r.field + "\n") << (r.value ? r.value : "(missing)");
    EXPECT_EQ(line_of(plain, {"1", nullptr, "abc"}), "1\x07\x07" "abc\n");
}

// A file written unquoted (the user's own BL_OPTIONS) cannot hold a value
// that would end its field or its line, or open a quoted field: such a
// value is refused, whether text, binary or a number whose text holds the
// delimiter, and nothing of it stays in the line.
TEST(AzureRowText, AnUnquotedFileRefusesAValueThatWouldChangeItsRows) {
    azure_text_rules own{};
    own.auto_quote = false;
    azure_text_rules own_dash = own;
    own_dash.delimiter = '-';
    azure_text_rules quoted_dash{};
    quoted_dash.delimiter = '-';
    const struct {
        const azure_text_rules* rules;
        std::string value;
        bool text;                           // a character value; else plain bytes
        std::optional<std::string> written;  // the field; none: refused
    } cases[] = {
        {&own, "a\n2\x07injected", true, std::nullopt},
        {&own, "a\x07" "b", true, std::nullopt},
        {&own, "cr\r", true, std::nullopt},
        {&own, "\"quoted", true, std::nullopt},
        {&own, "in\"side", true, "in\"side"},
        {&own, std::string("\x01\n\x02", 3), false, std::nullopt},
        {&own_dash, "-5", false, std::nullopt},
        {&own_dash, "2024-03-01", false, std::nullopt},
        {&quoted_dash, "-5", false, "\"-5\""},  // the default CSV clause quotes it
        {&quoted_dash, std::string("a\"\0", 3), false, std::string("\"a\"\"\0\"", 6)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        azure_line line(*k.rules);
        line.begin();
        uint8_t bad = 0;
        const status_t rc = k.text ? line.character(k.value.data(), k.value.size(), &bad) : line.plain(k.value);
        if (!k.written) {
            EXPECT_EQ(rc, AZ_VALUE_SPLITS_ROW);
            EXPECT_EQ(line.finish(), "");
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(std::string(line.finish()), *k.written + "\n");
        }
    }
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
        std::string text;
    } nums[] = {
        {0.1, azure_number::floating, "0.1"},
        {1e-300, azure_number::floating, "1e-300"},
        {1.7976931348623157e308, azure_number::floating, "1.7976931348623157e+308"},
        {-2.5, azure_number::floating, "-2.5"},
        // A NUMERIC's text is the double's shortest, never printed to the
        // column's decimals (which would be another number), never an exponent.
        {123.456, azure_number::fixed, "123.456"},
        {12345678901.2345, azure_number::fixed, "12345678901.2345"},
        {-1e-7, azure_number::fixed, "-0.0000001"},
        {-42, azure_number::integer, "-42"},
        {missing, azure_number::floating, ""},
    };
    for (const num& n : nums) {
        line.begin();
        line.number(n.v, n.form);
        EXPECT_EQ(line.finish(), n.text + "\n") << n.text;
    }
    for (const azure_number form : {azure_number::floating, azure_number::fixed})
        for (double v : {0.1, 1e-300, 123456789.123456789, 5e-324, 1e300}) {
            line.begin();
            line.number(v, form);
            std::string t(line.finish());
            t.pop_back();
            EXPECT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
            if (form == azure_number::fixed) {
                EXPECT_EQ(t.find('e'), std::string::npos) << t;
            }
        }
}

// One host value of a fixed-length column, in a row of its own.
struct host_value {
    column_record r{};
    table_column t{};
    std::string row;
    host_value(int16_t type, std::string bytes) : row(std::move(bytes)) {
        r.sql_type = type;
        r.host_length = static_cast<int32_t>(row.size());
        t.host_kind = HOST_KIND_CHAR;
        t.value_length = static_cast<int32_t>(row.size());
    }
    static host_value number(int16_t type, double v) {
        host_value h(type, std::string(8, '\0'));
        std::memcpy(h.row.data(), &v, 8);
        h.t.host_kind = HOST_KIND_NUMERIC;
        h.t.format_class = FORMAT_CLASS_DATETIME;
        return h;
    }
};

using AzureValueText = dt_test::datetime_host;

TEST_F(AzureValueText, NumbersDatesAndTimesAsTheLoadWritesThem) {
    odbc_timestamp leap{2024, 2, 29, 13, 5, 9, 500000000};
    double stamp = 0;
    ASSERT_EQ(dt_from_odbc_timestamp(&leap, &stamp, FORMAT_CLASS_DATETIME), 0);
    struct scalar {
        int16_t type;
        double v;
        int32_t decimals;  // the column's host decimals
        int16_t declared;  // the type before a DBZORTYPE override
        const char* text;
    } cases[] = {
        {sqlt::TIMESTAMP, stamp, 0, 0, "2024-02-29 13:05:09.500000000"},
        // An exact number goes as the double's shortest text, whatever the
        // column's decimals: the data source rounds to its scale, as it does
        // for the insert road (printed to the decimals, 12345678901.2345 at
        // six would be 12345678901.234501).
        {sqlt::NUMERIC, 2.5, 4, 0, "2.5"},
        {sqlt::DECIMAL, -1.125, 2, 0, "-1.125"},
        {sqlt::NUMERIC, 12345678901.2345, 6, 0, "12345678901.2345"},
        {sqlt::DOUBLE, 1e-300, 0, 0, "1e-300"},
        {sqlt::INTEGER, -7.9, 0, 0, "-8"},  // rounded as the insert road rounds
        {sqlt::INTEGER, 2.5, 0, 0, "3"},
        {sqlt::BIT, 1, 0, 0, "1"},
        {sqlt::VARCHAR, 3.75, 1, sqlt::NUMERIC, "3.75"},  // the declared type decides
        {sqlt::DOUBLE, std::numeric_limits<double>::quiet_NaN(), 0, 0, ""},
    };
    for (const scalar& c : cases) {
        SCOPED_TRACE(c.text);
        host_value h = host_value::number(c.type, c.v);
        h.r.host_decimals = c.decimals;
        h.r.declared_sql_type = c.declared;
        const int16_t type = azsyn_type(h.r);
        ASSERT_EQ(azsyn_form_of(type), azsyn_form::scalar);
        std::string text = "stale";
        EXPECT_EQ(azsyn_scalar_text(h.t, h.r, type, h.row.data(), text), 0);
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    host_value date = host_value::number(sqlt::DATE, stamp);
    date.t.format_class = FORMAT_CLASS_DATE;
    ASSERT_EQ(dt_from_odbc_timestamp(&leap, &stamp, FORMAT_CLASS_DATE), 0);
    std::memcpy(date.row.data(), &stamp, 8);
    EXPECT_EQ(azsyn_scalar_text(date.t, date.r, sqlt::DATE, date.row.data(), text), 0);
    EXPECT_EQ(text, "2024-02-29");
    // A time with fractions keeps as many digits as the column has.
    host_value time2 = host_value::number(-154, 0);
    time2.t.format_class = FORMAT_CLASS_TIME;
    time2.r.desc.decimal_digits = 3;
    const double at = 13 * 3600 + 5 * 60 + 9.25;
    std::memcpy(time2.row.data(), &at, 8);
    ASSERT_EQ(azsyn_form_of(-154), azsyn_form::scalar);
    EXPECT_EQ(azsyn_scalar_text(time2.t, time2.r, -154, time2.row.data(), text), 0);
    EXPECT_EQ(text, "13:05:09.250");
    // A datetime is rounded once to the microsecond within its day: the
    // double nearest 1582-10-15 00:00:00.000001 lies 1.907 us into the day,
    // whose nine digits the data source would round to 2 us after its own rule.
    const odbc_timestamp early{1582, 10, 15, 0, 0, 0, 1000};
    double early_value = 0;
    ASSERT_EQ(dt_from_odbc_timestamp(&early, &early_value, FORMAT_CLASS_DATETIME), 0);
    host_value stamp6 = host_value::number(sqlt::TIMESTAMP, early_value);
    stamp6.t.format_class = FORMAT_CLASS_DATETIME;
    stamp6.r.host_length = 26;
    EXPECT_EQ(azsyn_scalar_text(stamp6.t, stamp6.r, sqlt::TIMESTAMP, stamp6.row.data(), text), 0);
    EXPECT_EQ(text, "1582-10-15 00:00:00.000002000");
    stamp6.r.host_length = 19;  // a column without fraction: the whole second
    EXPECT_EQ(azsyn_scalar_text(stamp6.t, stamp6.r, sqlt::TIMESTAMP, stamp6.row.data(), text), 0);
    EXPECT_EQ(text, "1582-10-15 00:00:00.000000000");
    host_value huge = host_value::number(sqlt::BIGINT, 1e300);
    EXPECT_EQ(azsyn_scalar_text(huge.t, huge.r, sqlt::BIGINT, huge.row.data(), text), EXT_VALUE_RANGE);
}

// Binary bytes go as they are; a value holding a line end or a quote is
// quoted, its quote doubled, so it stays one field.
TEST_F(AzureValueText, BinaryBytesAreWrittenAsTheyAre) {
    host_value bin(sqlt::VARBINARY, std::string("\x01\x02\n\"\0z  ", 8));
    ASSERT_EQ(azsyn_form_of(azsyn_type(bin.r)), azsyn_form::binary);
    EXPECT_EQ(azsyn_value_bytes(bin.t, bin.r, bin.row.data()), std::string_view("\x01\x02\n\"\0z", 6));
    azure_line line(azure_text_rules{});
    line.begin();
    EXPECT_EQ(line.plain(azsyn_value_bytes(bin.t, bin.r, bin.row.data())), 0);
    EXPECT_EQ(line.finish(), std::string("\"\x01\x02\n\"\"\0z\"\n", 10));
}

// A character column whose DBMS length is three times its host value
// (DBSERVER_MAX_BYTES=3, DBCLIENT_MAX_BYTES=1): the value's own bytes,
// never its neighbour's.
TEST(AzureRowText, ACharacterValueEndsAtItsOwnLength) {
    for (const int16_t type : {sqlt::CHAR, sqlt::VARCHAR, sqlt::VARBINARY}) {
        SCOPED_TRACE(type);
        host_value h(type, std::string("ab  ") + "NEIGHBOUR!!!");
        h.t.value_length = 4;
        EXPECT_EQ(azsyn_value_bytes(h.t, h.r, h.row.data()), "ab");
    }
}

// Character values in a session of the given encoding, through the host's
// own string service and transcoders.
class AzureCharValue : public HostTest {
protected:
    standin::host_options options() override {
        standin::host_options o;
        o.session_encoding = encoding;
        return o;
    }
    void SetUp() override {
        HostTest::SetUp();
        session.chars = host_call<svc::string_service>(hv);
        if (encoding != ENC_UTF8) to_utf8 = hv->toolkit->ops->nls_create_transcoder(hv->toolkit, encoding, ENC_UTF8);
        session.to_utf8 = to_utf8;
        mode_value.value.text = mode_text;
        mode.value = &mode_value;
        session.blank_mode = &mode;
    }
    void TearDown() override {
        if (to_utf8) to_utf8->ops->release(to_utf8);
        HostTest::TearDown();
    }
    void blank_mode(const char* word) {
        std::snprintf(mode_text, sizeof mode_text, "%s", word);
        mode_value.value.length = static_cast<int32_t>(std::strlen(word));
    }
    // The field's text, or "(empty)".
    std::string prepared(host_value& h) {
        azsyn_char_text out;
        int32_t tc = 0;
        EXPECT_EQ(azsyn_char_value(session, h.t, h.r, h.row.data(), conv, &out, &tc), 0);
        return out.empty ? "(empty)" : std::string(out.text);
    }
    int32_t encoding = ENC_UTF8;
    azsyn_char_session session;
    host_transcoder* to_utf8 = nullptr;
    std::string conv;
    char mode_text[8] = "";
    optvalue mode_value{};
    optentry mode{};
};

TEST_F(AzureCharValue, BlankValuesBitAndColumnSizeInAUtf8Session) {
    session.blank_text = "n/a-text";
    struct blank {
        const char* mode;
        int16_t nullable;
        int32_t host_length;
        const char* field;
    } blanks[] = {
        {"YES", 0, 12, "(empty)"},
        {"yes", 0, 12, "(empty)"},
        {"ZOR", 1, 12, "(empty)"},
        {"ZOR", 0, 12, "n/a-text"},  // NOT NULL: the replacement
        {"NO", 1, 3, "n/a"},         // cut to the column's host length
    };
    for (const blank& b : blanks) {
        SCOPED_TRACE(std::string(b.mode) + " " + b.field);
        blank_mode(b.mode);
        host_value h(sqlt::VARCHAR, std::string(static_cast<size_t>(b.host_length), ' '));
        h.r.desc.nullable = b.nullable;
        EXPECT_EQ(prepared(h), b.field);
    }
    // A cut inside a character goes back to the character before it.
    blank_mode("NO");
    session.blank_text = "ab\xC3\xA9";
    host_value three(sqlt::CHAR, "   ");
    EXPECT_EQ(prepared(three), "ab");

    struct value {
        std::string text;
        int16_t described;
        uint64_t size;
        const char* field;
    } values[] = {
        {"T", sqlt::BIT, 1, "1"},
        {"true", sqlt::BIT, 1, "1"},
        {"1", sqlt::BIT, 1, "1"},
        {"x", sqlt::BIT, 1, "0"},
        {"abcdef", sqlt::VARCHAR, 3, "abc"},
        {"\xC3\xA9t\xC3\xA9", sqlt::VARCHAR, 2, "\xC3\xA9t"},  // characters, not bytes
        {"abc", sqlt::VARCHAR, 0, "abc"},
    };
    for (const value& v : values) {
        SCOPED_TRACE(v.field);
        host_value h(sqlt::VARCHAR, v.text + "  ");
        h.r.desc.sql_type = v.described;
        h.r.desc.column_size = v.size;
        EXPECT_EQ(prepared(h), v.field);
    }
}

class AzureCharValueLatin1 : public AzureCharValue {
protected:
    void SetUp() override {
        encoding = ENC_LATIN1;
        AzureCharValue::SetUp();
    }
};

TEST_F(AzureCharValueLatin1, TextIsMadeUtf8AfterTheCutToTheColumnSize) {
    ASSERT_NE(to_utf8, nullptr);
    session.chars = nullptr;  // a single-byte session: bytes are characters
    host_value h(sqlt::VARCHAR, "Z\xFCrich caf\xE9 ");
    EXPECT_EQ(prepared(h), "Z\xC3\xBCrich caf\xC3\xA9");
    h.r.desc.column_size = 2;
    EXPECT_EQ(prepared(h), "Z\xC3\xBC");
    // The replacement of a blank value is made UTF-8 too.
    blank_mode("NO");
    session.blank_text = "\xE9t\xE9";
    host_value blank(sqlt::CHAR, "    ");
    EXPECT_EQ(prepared(blank), "\xC3\xA9t\xC3\xA9");

    // A value the transcoder refuses fails the row with the transcoder's status.
    host_transcoder* refusing = hv->toolkit->ops->nls_create_transcoder(hv->toolkit, ENC_UTF8, ENC_UTF16);
    ASSERT_NE(refusing, nullptr);
    session.to_utf8 = refusing;
    host_value cut(sqlt::VARCHAR, "ok\xC3");
    azsyn_char_text out;
    int32_t tc = 0;
    EXPECT_EQ(azsyn_char_value(session, cut.t, cut.r, cut.row.data(), conv, &out, &tc), AZ_UTF8_FAILED);
    EXPECT_EQ(tc, TC_BADCHAR);
    refusing->ops->release(refusing);
}

}  // namespace
