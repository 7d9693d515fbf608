// The host columns found from a CSV file's values and the host values of
// its fields.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/zor/csv_columns.h"

namespace {

// Parses the text into a table; a parse failure is only a non-fatal expectation carrying the
// parser's error, so the returned table may be partial and the caller's own checks then fail on
// it.
csv_table table_of(const std::string& text) {
    csv_table t;
    std::string error;
    EXPECT_TRUE(csv_parse(text, &t, &error)) << error;
    return t;
}

// Each row is a single column of values, one per line, checked against the kind, width, decimals
// and format inferred for it. A null format in a row stands for a column with no format.
TEST(CsvColumns, KindAndFormatOfEachColumn) {
    struct row {
        const char* values;  // one column, a value per line
        csv_kind kind;
        int width, decimals;
        const char* format;
    } rows[] = {
        {"1\n22\n-333\n", csv_kind::number, 4, 0, nullptr},
        {"1.5\n-22.25\n\n", csv_kind::number, 6, 2, nullptr},
        {".5\n7\n", csv_kind::number, 3, 1, nullptr},
        {"0\n0.5\n.5\n-0\n-0.25\n1.50\n1e5\n", csv_kind::number, 10, 2, nullptr},
        // A sign or a leading zero a number would not print back: codes, text.
        {"007\n", csv_kind::text, 3, 0, "$"},
        {"00501\n12345\n", csv_kind::text, 5, 0, "$"},
        {"-01\n", csv_kind::text, 3, 0, "$"},
        {"+5\n", csv_kind::text, 2, 0, "$"},
        {"00000000\n", csv_kind::text, 8, 0, "$"},
        {"1\n00.5\n", csv_kind::text, 4, 0, "$"},
        {"1e-3\n2.5E2\n", csv_kind::number, 7, 3, nullptr},
        {"1.50\n", csv_kind::number, 3, 1, nullptr},
        {"123456789012345\n", csv_kind::number, 15, 0, nullptr},
        {"1234567890123456\n", csv_kind::number, 16, 0, nullptr},
        // The field's value is its double's shortest form: a number; else
        // text, so no digit is lost.
        {"12345678901234567\n", csv_kind::text, 17, 0, "$"},
        {"9007199254740993\n", csv_kind::text, 16, 0, "$"},
        {"0.30000000000000004\n0.3\n", csv_kind::number, 19, 17, nullptr},
        {"0.1000000000000000055511151231257827\n", csv_kind::text, 36, 0, "$"},
        {"-0\n", csv_kind::number, 2, 0, nullptr},
        {"1e+308\n-1.7976931348623157e308\n", csv_kind::number, 0, 0, nullptr},  // no w.d format holds them
        {"0.1\n1e-300\n", csv_kind::number, 0, 0, nullptr},
        // A date before the host's calendar keeps its column character.
        {"1582-01-01\n", csv_kind::date, 9, 0, "DATE"},
        {"1581-12-31\n2021-01-01\n", csv_kind::text, 10, 0, "$"},
        {"0000-01-01\n", csv_kind::text, 10, 0, "$"},
        {"0001-01-01T00:00:00\n", csv_kind::text, 19, 0, "$"},
        // Years past 9999 as zor read prints them, to the calendar's last day.
        {"20000-12-31\n10000-01-01\n", csv_kind::date, 9, 0, "DATE"},
        {"20001-01-01\n", csv_kind::text, 11, 0, "$"},
        {"20000-12-31T23:59:59.999999\n2021-03-04 00:00:00\n", csv_kind::datetime, 26, 6, "DATETIME"},
        {"09999-01-01\n", csv_kind::text, 11, 0, "$"},
        {"2021-03-04\n1959-12-31\n", csv_kind::date, 9, 0, "DATE"},
        {"2021-02-30\n", csv_kind::text, 10, 0, "$"},
        {"2021-03-04T10:11:12\n2021-03-04 00:00:00\n", csv_kind::datetime, 20, 0, "DATETIME"},
        {"2021-03-04T10:11:12.5\n2021-03-04T10:11:12.123\n", csv_kind::datetime, 23, 3, "DATETIME"},
        {"2021-03-04T10:11:12.1234567\n", csv_kind::text, 27, 0, "$"},
        {"2021-03-04\n2021-03-04T10:11:12\n", csv_kind::text, 19, 0, "$"},
        {"1\nx\n", csv_kind::text, 1, 0, "$"},
        {"12\nK\xC3\xB6ln\n", csv_kind::text, 5, 0, "$"},
        {"\n\n", csv_kind::text, 1, 0, "$"},
        {"nan\ninf\n", csv_kind::text, 3, 0, "$"},
        {"1e-400\n", csv_kind::text, 6, 0, "$"},  // no double holds it
        {"0e-99999\n-0.0\n", csv_kind::number, 2, 0, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.values);
        std::vector<csv_column> columns;
        std::string error;
        // The header line "c\n" is prefixed so every value falls in one column named c. Each value
        // ends with its own newline, so a bare "\n" is an empty field, as the third line of
        // "1.5\n-22.25\n\n" is.
        ASSERT_TRUE(csv_infer_columns(table_of(std::string("c\n") + r.values), &columns, &error)) << error;
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(columns[0].name, "c");
        EXPECT_EQ(columns[0].kind, r.kind);
        EXPECT_EQ(columns[0].width, r.width);
        EXPECT_EQ(columns[0].decimals, r.decimals);
        // A null format on either side compares as "", so a row with nullptr passes whether the
        // column's format is null or empty.
        EXPECT_STREQ(columns[0].format ? columns[0].format : "", r.format ? r.format : "");
    }
}

TEST(CsvColumns, HostValuesOfFields) {
    // One row of real values and one row of empty fields, across a number, a date, a datetime and
    // a string column.
    csv_table t = table_of("n,d,dt,s\n-2.5,1960-01-02,1960-01-01T00:01:02.25,ab\n,,,\n");
    std::vector<csv_column> columns;
    std::string error;
    ASSERT_TRUE(csv_infer_columns(t, &columns, &error)) << error;
    const std::vector<host_column_spec> specs = csv_host_columns(columns);
    ASSERT_EQ(specs.size(), 4u);
    EXPECT_EQ(specs[0].host_kind, HOST_KIND_NUMERIC);
    EXPECT_EQ(specs[1].format_class, FORMAT_CLASS_DATE);
    EXPECT_EQ(specs[2].format_class, FORMAT_CLASS_DATETIME);
    EXPECT_EQ(specs[3].host_kind, HOST_KIND_CHAR);
    EXPECT_EQ(specs[3].width, 2);

    // Every value gets an 8-byte slot at offset 8*i, and the character column gets 4 bytes at 24.
    // The 32-byte row therefore holds all four columns, with the string slot two bytes wider than
    // "ab".
    std::vector<table_column> at(4);
    for (int i = 0; i < 4; ++i) {
        at[i].value_offset = 8 * i;
        at[i].value_length = i == 3 ? 4 : 8;  // the character slot wider than the value: blank-padded
    }
    unsigned char row[32];
    const auto number_at = [&](int i) {
        double v;
        std::memcpy(&v, row + 8 * i, sizeof v);
        return v;
    };
    for (int i = 0; i < 4; ++i) csv_put_value(columns[i], at[i], t.field(0, i), row);
    // The date 1960-01-02 yields 1.0 and 1960-01-01T00:01:02.25 yields 62.25. So a date is counted
    // in days from 1960-01-01 and a datetime in seconds from its midnight: 1 minute plus 2.25
    // seconds.
    EXPECT_EQ(number_at(0), -2.5);
    EXPECT_EQ(number_at(1), 1.0);
    EXPECT_EQ(number_at(2), 62.25);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(row + 24), 4), "ab  ");
    // The row is not cleared between the two passes, so the empty fields must overwrite the
    // earlier values. The numbers become NaN and the character slot becomes all blanks.
    for (int i = 0; i < 4; ++i) csv_put_value(columns[i], at[i], t.field(1, i), row);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(number_at(i))) << i;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(row + 24), 4), "    ");
}

// A decimal's value as sign, significant digits and the place of the
// point: what two texts of one value share.
struct decimal_value {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros; empty for zero
    long point = 0;      // digits before the point
    // Every zero is equal to every other zero whatever its sign or point, so "-0" equals "0.0".
    // Non-zero values must match in sign, digits and point.
    bool operator==(const decimal_value& o) const {
        return digits.empty() ? o.digits.empty() : negative == o.negative && digits == o.digits && point == o.point;
    }
};

// Takes off the sign, gathers the digits while noting where the point sits, moves the point by any
// exponent, then trims the zeros. Example: "-0.0120e2" gives all="00120" and point 1, which the
// exponent moves to 3. The first nonzero digit is at 2, so digits="12" and point=1, that is -1.2.
decimal_value value_of(const std::string& text) {
    decimal_value v;
    size_t i = 0;
    v.negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') ++i;
    std::string all;
    long point = -1;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') point = static_cast<long>(all.size());
        else all += text[i];
    }
    if (point < 0) point = static_cast<long>(all.size());
    // std::stol accepts a signed exponent, so the "e+308" that to_chars writes reads as 308.
    if (i < text.size()) point += std::stol(text.substr(i + 1));
    const size_t first = all.find_first_not_of('0');
    // An all-zero text returns no digits but may keep negative; operator== ignores that sign.
    if (first == std::string::npos) return v;
    const size_t last = all.find_last_not_of('0');
    v.digits = all.substr(first, last - first + 1);
    v.point = point - static_cast<long>(first);
    return v;
}

// The number rule against its definition, on decimals of 1 to 19
// significant digits in every written form and magnitude: a field is a
// number when its double's shortest form has the field's value. Seeded;
// a failure names its seed and field.
TEST(CsvColumns, AFieldIsANumberWhenItsDoublesShortestFormHasItsValue) {
    // Each run draws a fresh seed, and the trace prints it so a failing run can be replayed by
    // seeding rng with that value.
    const uint64_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    int numbers = 0, others = 0;
    // Builds 1 to 19 digits with a nonzero first digit, negative one time in four, in one of three
    // forms. These are an integer, a decimal with the point anywhere (at==0 gives "0.", at==n a
    // trailing point), or scientific with an exponent from -320 to 310. That exponent range
    // reaches past the double's range at both ends.
    for (int round = 0; round < 20000; ++round) {
        std::string digits;
        const int n = pick(1, 19);
        for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + pick(k == 0 ? 1 : 0, 9));
        std::string text = pick(0, 3) == 0 ? "-" : "";
        const int form = pick(0, 2);
        if (form == 0) {
            text += digits;  // an integer
        } else if (form == 1) {
            const int at = pick(0, n);  // a point inside or before the digits
            text += (at == 0 ? "0" : digits.substr(0, static_cast<size_t>(at))) + "." + digits.substr(static_cast<size_t>(at));
        } else {
            text += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(pick(-320, 310));
        }
        double d = 0;
        // The expected answer is worked out independently. from_chars must take the whole text and
        // give a finite double, and that double's shortest to_chars form must have the same
        // value_of. Example: "9007199254740993" reads as 9007199254740992, whose shortest form
        // differs in the last digit, so it is no number.
        const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
        bool expected = false;
        if (r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(d)) {
            char shortest[64];
            const auto w = std::to_chars(shortest, shortest + sizeof shortest, d);
            expected = value_of(std::string(shortest, w.ptr)) == value_of(text);
        }
        double v = 0;
        int integer_digits = 0, decimals = 0;
        // csv_read_number must agree with that expectation on every text. ASSERT ends the test at
        // the first disagreement, printing the text beside the seed.
        ASSERT_EQ(csv_read_number(text, &v, &integer_digits, &decimals), expected) << text;
        if (expected) {
            // An accepted field must give exactly the double that from_chars gives.
            ASSERT_EQ(v, d) << text;
            ++numbers;
        } else {
            ++others;
        }
    }
    // Requires more than 1000 of each outcome, so the check really exercised both sides of the
    // rule.
    EXPECT_GT(numbers, 1000);
    EXPECT_GT(others, 1000);
}

// One field read as a value of a column's kind, by the rule that finds
// the kind of a written column: what write keeps as text is no number.
TEST(CsvColumns, AFieldIsReadAsAValueOfItsColumnsKind) {
    // Values are read by kind: a date as days from 1960-01-01, a datetime as seconds from its
    // midnight, and a time as seconds of the day. For example 13:14:15.25 = 46800+840+15.25 =
    // 47655.25. Decimals leave out trailing zeros, so 24:00:00.000 and "1.50" report 0 and 1.
    struct row {
        csv_kind kind;
        std::string field;
        bool taken;
        double value;
        int decimals;
    } rows[] = {
        {csv_kind::number, "12", true, 12, 0},
        {csv_kind::number, "-0.25", true, -0.25, 2},
        {csv_kind::number, ".5", true, 0.5, 1},
        {csv_kind::number, "1.50", true, 1.5, 1},
        {csv_kind::number, "1e5", true, 1e5, 0},
        {csv_kind::number, "5.25e-1", true, 0.525, 3},
        {csv_kind::number, "0x10", false, 0, 0},
        {csv_kind::number, "0x1p3", false, 0, 0},
        {csv_kind::number, "-0x.8p1", false, 0, 0},
        {csv_kind::number, " 12", false, 0, 0},
        {csv_kind::number, "12 ", false, 0, 0},
        {csv_kind::number, "+5", false, 0, 0},
        {csv_kind::number, "007", false, 0, 0},
        {csv_kind::number, "inf", false, 0, 0},
        {csv_kind::number, "nan", false, 0, 0},
        {csv_kind::number, std::string("1\0", 2), false, 0, 0},
        {csv_kind::number, "12345678901234567", false, 0, 0},
        {csv_kind::date, "1960-01-02", true, 1, 0},
        {csv_kind::date, "1960-1-2", false, 0, 0},
        {csv_kind::datetime, "1960-01-01T00:01:00.5", true, 60.5, 1},
        {csv_kind::datetime, "1960-01-01 00:01:00", true, 60, 0},
        {csv_kind::datetime, "1960-01-01", false, 0, 0},
        {csv_kind::time, "13:14:15.25", true, 47655.25, 2},
        {csv_kind::time, "24:00:00.000", true, 86400, 0},
        {csv_kind::time, "24:00:01", false, 0, 0},
        {csv_kind::time, "25:00:00", false, 0, 0},
        {csv_kind::time, "1:02:03", false, 0, 0},
        {csv_kind::time, "13:14:15.", false, 0, 0},
        {csv_kind::time, "13:14:15.1234567", false, 0, 0},
        {csv_kind::text, "12", false, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.field);
        double v = -1;
        int decimals = -1;
        ASSERT_EQ(csv_read_value(r.kind, r.field, &v, &decimals), r.taken);
        // A refused field's value and decimals are left unchecked.
        if (!r.taken) continue;
        EXPECT_EQ(v, r.value);
        EXPECT_EQ(decimals, r.decimals);
    }
}

TEST(CsvColumns, AValueTooLongForACharacterColumnIsRefused) {
    std::vector<csv_column> columns;
    std::string error;
    EXPECT_FALSE(csv_infer_columns(table_of("a,b\n1,x\n2," + std::string(32768, 'y') + "\n"), &columns, &error));
    EXPECT_EQ(error, "line 3: the value of column 'b' is 32768 bytes long; a character value holds at most 32767");
}

}  // namespace
