// The field texts of the external table's lines: numbers in their
// shortest exact form, integers in full and refused past 64 bits, the
// line's special characters escaped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/bulk/external_load.h"
#include "engine/bulk/external_value_text.h"
#include "engine/query/column_record.h"
#include "engine/query/sql_types.h"
#include "tests/engine/datetime_fixture.h"

namespace {

struct number_case {
    int16_t type;
    double value;
    const char* text;  // null: refused
};

std::string field(int16_t type, double value, int32_t* rc) {
    column_record r{};
    r.sql_type = type;
    r.host_length = 8;
    table_column t{};
    t.host_kind = HOST_KIND_NUMERIC;
    t.value_length = 8;
    char row[8];
    std::memcpy(row, &value, 8);
    std::string line;
    *rc = append_value_text(line_format{'|', '\\', 6}, t, r, row, line);
    return line;
}

TEST(ExternalLoadValueText, NumbersInTheirShortestExactForm) {
    const number_case cases[] = {
        {sqlt::DOUBLE, 2.5, "2.5"},
        {sqlt::DOUBLE, 3, "3"},
        {sqlt::DOUBLE, 0.1, "0.1"},
        {sqlt::DOUBLE, 1e-20, "1e-20"},
        {sqlt::NUMERIC, 1e-20, "0.00000000000000000001"},
        {sqlt::NUMERIC, 0.1 + 0.2, "0.30000000000000004"},
        {sqlt::NUMERIC, 3000000000.0, "3000000000"},
        {sqlt::NUMERIC, -12345678.125, "-12345678.125"},
        {sqlt::DECIMAL, 123456789012.5, "123456789012.5"},
        {sqlt::INTEGER, -7.9, "-8"},  // rounded as the insert road rounds
        {sqlt::INTEGER, 2.5, "3"},
        {sqlt::SMALLINT, -2.5, "-3"},
        {sqlt::BIGINT, 9007199254740993.0, "9007199254740992"},
        {sqlt::BIGINT, -9223372036854775808.0, "-9223372036854775808"},
        {sqlt::BIGINT, 9223372036854775808.0, nullptr},
        {sqlt::BIGINT, 1e300, nullptr},
        {sqlt::BIGINT, std::nan(""), ""},
        {sqlt::NUMERIC, std::nan(""), ""},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.value));
        int32_t rc = -1;
        const std::string text = field(c.type, c.value, &rc);
        if (!c.text) {
            EXPECT_EQ(rc, EXT_VALUE_RANGE);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST(ExternalLoadValueText, SpecialCharactersAreEscaped) {
    struct text_case {
        const char* in;
        size_t length;
        char delimiter;
        const char* out;
    };
    const text_case cases[] = {
        {"plain", 5, '|', "plain"},
        {"a|b", 3, '|', "a\\|b"},
        {"a,b|c", 5, ',', "a\\,b|c"},
        {"l\nf\rc", 5, '|', "l\\\nf\\\rc"},
        {"back\\", 5, '|', "back\\\\"},
        {"n\0l", 3, '|', "n\\0l"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.out);
        std::string line;
        append_escaped(line_format{c.delimiter, '\\', 6}, c.in, static_cast<int64_t>(c.length), line);
        EXPECT_EQ(line, c.out);
    }
}

// A character column whose DBMS length is three times its host value
// (DBSERVER_MAX_BYTES=3, DBCLIENT_MAX_BYTES=1): the field is the value's
// own bytes, never its neighbour's.
TEST(ExternalLoadValueText, ACharacterValueEndsAtItsOwnLength) {
    const std::string row = std::string("ab  ") + "NEIGHBOUR!!!";
    for (const int16_t type : {sqlt::CHAR, sqlt::VARCHAR, sqlt::VARBINARY}) {
        SCOPED_TRACE(type);
        column_record r{};
        r.sql_type = type;
        r.host_length = 12;
        table_column t{};
        t.host_kind = HOST_KIND_CHAR;
        t.value_length = 4;
        std::string line;
        EXPECT_EQ(append_value_text(line_format{'|', '\\', 6}, t, r, row.data(), line), 0);
        EXPECT_EQ(line, "ab");  // a binary value too, as the insert road sends it
    }
}

// A SQL Server time2 value keeps the fraction the conversion gives, in
// nanoseconds, cut to the column's digits; a TIME its fraction rounded to
// the column's digits, as the insert road sends it.
class ExternalLoadTimeText : public dt_test::datetime_host {};

TEST_F(ExternalLoadTimeText, FractionsOfATimeColumnAreItsNanosecondsCutToItsDigits) {
    struct time_case {
        int16_t digits;
        double value;
        const char* text;
        int16_t type = -154;  // SQL Server time2
    };
    const time_case cases[] = {
        {3, 3600.5, "01:00:00.500"},
        {7, 45296.1234567, "12:34:56.1234567"},
        {1, 59.26, "00:00:59.3"},
        {0, 7.75, "00:00:08"},
        {3, 0.05, "00:00:00.050"},
        {7, 1.0000123, "00:00:01.0000123"},
        {6, 43200.5, "12:00:00.500000", sqlt::TIME},
        {6, 86399.999999, "23:59:59.999999", sqlt::TIME},
        {2, 0.25, "00:00:00.25", sqlt::TIME},
        {0, 7.5, "00:00:08", sqlt::TIME},
    };
    for (const time_case& c : cases) {
        SCOPED_TRACE(c.text);
        column_record r{};
        r.sql_type = c.type;
        r.desc.decimal_digits = c.digits;
        r.host_length = 8;
        table_column t{};
        t.host_kind = HOST_KIND_NUMERIC;
        t.value_length = 8;
        t.format_class = FORMAT_CLASS_TIME;
        char row[8];
        std::memcpy(row, &c.value, 8);
        std::string line;
        EXPECT_EQ(append_value_text(line_format{'|', '\\', 6}, t, r, row, line), 0);
        EXPECT_EQ(line, c.text);
    }
}

}  // namespace
