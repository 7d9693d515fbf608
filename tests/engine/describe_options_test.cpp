// The options that change a table describe: the DBMS type overrides
// (DBZORTYPE), DRAVELLO's per-column date formats and nullability, and the
// name look-ups they rest on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/describe_flags.h"
#include "engine/query/table_describe.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/engine/describe_fixture.h"

namespace {

using describe_test::column;

class DescribeOptions : public describe_test::describe_host {
protected:
    // The columns the override cases work on.
    std::vector<col_desc> override_columns() {
        // The octet lengths set up the override arithmetic. nv is wide text, v has 100 octets for
        // 50 characters, v2 has 101, and z reports no sizes at all.
        return {column("nv", -9, 50, 100),     column("v", 12, 50, 100),  column("v2", 12, 50, 101),
                column("n", 2, 10, 12, 2),     column("ts", 93, 23, 16, 3), column("d", 91, 10, 6),
                column("z", 12, 0, 0),         column("Mixed", 1, 8, 8)};
    }
};

TEST_F(DescribeOptions, TypeOverridesChangeTheDescriptionAndRecordWhatItWas) {
    // ghost names no described column. The lower-case "mixed" matches the column "Mixed".
    ASSERT_NO_FATAL_FAILURE(open_with("",
                                      "DBZORTYPE=\"(nv=CHAR(20) v=VARCHAR(10) v2=varchar(10) n=NUMERIC(10,2) "
                                      "ts=TIMESTAMP d=DATETIME z=VARCHAR(5) ghost=CHAR(3) mixed=date)\"",
                                      override_columns()));
    ASSERT_EQ(describe_table(), 0);

    struct expected {
        int16_t sql_type;
        uint64_t size;
        int64_t octets;
        int32_t host_length;
        int16_t declared_type;
        int32_t declared_size;
    };
    // Each row pairs the type, size, octets and host length after the override with the declared
    // type and size that the record keeps from the describe.
    const expected want[] = {
        {-9, 20, 20, 20, -9, 50},  // CHAR on wide text stays wide
        {12, 10, 20, 20, 12, 50},  // two bytes a character: 2 x 10
        {12, 10, 21, 21, 12, 50},  // 101 = 2 x 50 + 1
        {8, 15, 12, 8, 2, 10},     // a double, 15 digits
        {92, 23, 16, 23, 93, 23},  // "TIMESTAMP" begins "TIME": a time
        {93, 10, 6, 10, 91, 10},   // "DATETIME" is a timestamp
        {12, 5, 5, 5, 12, 0},      // no sizes of its own: one byte a character, not the ratio of v2
        {91, 8, 8, 8, 1, 8},       // names match ignoring case
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(std::string(entries[static_cast<size_t>(i)].name));
        const column_record& r = rec(i);
        EXPECT_EQ(r.sql_type, want[i].sql_type);
        EXPECT_EQ(r.desc.column_size, want[i].size);
        EXPECT_EQ(r.desc.octet_length, want[i].octets);
        EXPECT_EQ(r.host_length, want[i].host_length);
        EXPECT_EQ(r.declared_sql_type, want[i].declared_type);
        EXPECT_EQ(r.declared_column_size, want[i].declared_size);
    }
    // NUMERIC(10,2) becomes a double. Its declared decimals stay 2, but both the host decimals and
    // the described decimals drop to 0.
    EXPECT_EQ(rec(3).declared_decimals, 2);
    EXPECT_EQ(rec(3).host_decimals, 0);
    EXPECT_EQ(rec(3).desc.decimal_digits, 0);
    // The pair naming no column is reported and passed over.
    const auto issued = standin::issued_messages_take();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_NE(issued[0].find("ghost"), std::string::npos) << issued[0];
}

TEST_F(DescribeOptions, OverridesAreNotAppliedToAnIndexListAndClearedOnADescribeAgain) {
    ASSERT_NO_FATAL_FAILURE(open_with("", "DBZORTYPE=\"(v=CHAR(4))\"", override_columns()));
    // READ_INDEX_LIST makes the describe skip overrides entirely, so no declared type is recorded.
    first.flags = READ_INDEX_LIST;
    ASSERT_EQ(describe_table(), 0);
    EXPECT_EQ(rec(1).sql_type, 12);
    EXPECT_EQ(rec(1).declared_sql_type, 0);

    first.flags = 0;
    // A plain describe applies v=CHAR(4) and records 12 as the type it had before.
    ASSERT_EQ(dudesc(ctx), 0);
    EXPECT_EQ(rec(1).declared_sql_type, 12);
    // The override writes into the described entry itself, as the refusal test shows, so the entry
    // is restored before the next describe.
    entries[1] = column("v", 12, 50, 100);  // a new describe of the same records
    first.flags = READ_INDEX_LIST;
    ASSERT_EQ(dudesc(ctx), 0);
    // Describing again as an index list clears the declared type that the earlier override left,
    // and keeps the described size.
    EXPECT_EQ(rec(1).declared_sql_type, 0);
    EXPECT_EQ(rec(1).desc.column_size, 50u);
}

// A type word outside the six, or a length the host cannot read, stops the
// describe before any record takes its description; overrides of earlier
// pairs stay applied.
TEST_F(DescribeOptions, TypeOverridesThatCannotBeAppliedAreRefused) {
    struct refusal {
        const char* option;
        int32_t status;
        std::vector<std::string> params;
    };
    // The cases are an unknown type word, a length that is not a number, a missing length, a zero
    // length, and text after the closing parenthesis. Each case is refused with the column name as
    // its message parameter, plus the type word for DBU_BADDT.
    const refusal cases[] = {
        {"DBZORTYPE=\"(v=CHAR(7) n=BLOB)\"", DBU_BADDT, {"n", "BLOB"}},
        {"DBZORTYPE=\"(v=CHAR(7) n=CHAR(x))\"", DBU_BADCHAR, {"n"}},
        {"DBZORTYPE=\"(n=VARCHAR)\"", DBU_BADCHAR, {"n"}},
        {"DBZORTYPE=\"(n=CHAR(0))\"", DBU_BADCHAR, {"n"}},
        {"DBZORTYPE=\"(n=CHAR(12)x)\"", DBU_BADCHAR, {"n"}},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_NO_FATAL_FAILURE(open_with("", c.option, override_columns()));
        standin::trace_switch(TRACE_DRIVER, true);
        // Taking the trace before the describe drops older lines, so only this describe's exit
        // line is searched for.
        standin::trace_take();
        EXPECT_EQ(describe_table(), c.status);
        EXPECT_EQ(standin::message_params(), c.params);
        const auto lines = standin::trace_take();
        const std::string exit = c.status == DBU_BADDT ? "SQLSRV: Exit CheckDBZORTYPE, rc = DBU_BADDT"
                                                       : "SQLSRV: Exit CheckDBZORTYPE, rc = DBU_BADCHAR";
        EXPECT_NE(std::find(lines.begin(), lines.end(), exit), lines.end());
        // Record 3 is n, the column whose pair is refused, and its type is still 0.
        EXPECT_EQ(rec(3).sql_type, 0) << "no record took its description";
        standin::trace_switch(TRACE_DRIVER, false);
        // Each case releases the open before the next open_with starts over.
        release_all();
    }
    ASSERT_NO_FATAL_FAILURE(open_with("", "DBZORTYPE=\"(v=CHAR(7) n=BLOB)\"", override_columns()));
    ASSERT_EQ(describe_table(), DBU_BADDT);
    // v=CHAR(7) came before the refused pair and had already written 7 into the described entry.
    EXPECT_EQ(entries[1].column_size, 7u) << "the earlier pair stays applied";
}

TEST_F(DescribeOptions, ADbzortypeThatIsNoListOfPairsIsRefusedWhenGiven) {
    // The option value is checked when the dataset options are parsed. A value that is not a
    // quoted, parenthesized list, or a list with a word lacking '=', gives OPT_BADVALUE.
    ASSERT_NO_FATAL_FAILURE(open("", ""));
    stmt_ctx* bad = nullptr;
    EXPECT_EQ(dataset("DBZORTYPE=CHAR(3)", conn, &bad), OPT_BADVALUE);
    EXPECT_EQ(dataset("DBZORTYPE=\"(a b=CHAR(3))\"", conn, &bad), OPT_BADVALUE);
}

TEST_F(DescribeOptions, DateFormatsGoOnDateAndTimeColumnsOnly) {
    // The format texts are upper-cased and split into a name, a width and decimals. So
    // "E8601DT23.3" becomes E8601DT at 23.3, and "time." gives TIME with width 0.
    ASSERT_NO_FATAL_FAILURE(open_with("", "COLUMN_DATEFMT=\"(dt=yymmdd10. ts=E8601DT23.3 c=DATE9. tm=time. long=nldateymm16.)\"",
                                      {column("dt", 91, 10, 6), column("ts", 93, 23, 16, 3), column("c", 1, 10, 10),
                                       column("tm", 92, 8, 6), column("long", 91, 10, 6)}));
    describe_test::dravello_calls().clear();
    ASSERT_EQ(describe_table(), 0);
    struct expected {
        const char* name;
        int16_t width, decimals;
    };
    // c is a character column, so it gets "$" with its own width of 10 instead of DATE9.
    const expected want[] = {{"YYMMDD", 10, 0}, {"E8601DT", 23, 3}, {"$", 10, 0}, {"TIME", 0, 0}, {"NLDATEYMM", 16, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(want[i].name);
        const table_column& t = col(i);
        const int32_t length = static_cast<int32_t>(std::string(want[i].name).size());
        EXPECT_EQ(std::string(t.format_name, static_cast<size_t>(length)), want[i].name);
        EXPECT_EQ(std::string(t.informat_name, static_cast<size_t>(length)), want[i].name);
        EXPECT_EQ(t.format_name_length, length);
        EXPECT_EQ(t.informat_name_length, length);
        EXPECT_EQ(t.format_width, want[i].width);
        EXPECT_EQ(t.format_decimals, want[i].decimals);
    }
    // A name longer than eight characters gets room of its own.
    EXPECT_EQ(col(4).format_name - col(4).informat_name, 32);
    // The recorder shows that the format slot was called with each column's final name, width and
    // decimals.
    const auto& calls = describe_test::dravello_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "format YYMMDD 10.0"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "format NLDATEYMM 16.0"), calls.end());
}

TEST_F(DescribeOptions, DateFormatsThatCannotBeUsedAreRefused) {
    struct refusal {
        const char* option;
        int32_t status;
    };
    // The cases are an unknown column, a character format, a numeric format, an unknown format,
    // and a text with no format name. Only the unknown column gets its own status and a message
    // naming it.
    const refusal cases[] = {
        {"COLUMN_DATEFMT=\"(nosuch=DATE9.)\"", DBU_NOCOLUMN},
        {"COLUMN_DATEFMT=\"(dt=$CHAR8.)\"", DBU_BADFORMAT},
        {"COLUMN_DATEFMT=\"(dt=BEST12.)\"", DBU_BADFORMAT},
        {"COLUMN_DATEFMT=\"(dt=NOSUCHFMT9.)\"", DBU_BADFORMAT},
        {"COLUMN_DATEFMT=\"(dt=9x)\"", DBU_BADFORMAT},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_NO_FATAL_FAILURE(open_with("", c.option, {column("dt", 91, 10, 6)}));
        EXPECT_EQ(describe_table(), c.status);
        if (c.status == DBU_NOCOLUMN) {
            EXPECT_EQ(standin::message_params(), (std::vector<std::string>{"nosuch"}));
        }
        release_all();
    }
    // Without SQL text (nothing read) the formats are not looked at.
    ASSERT_NO_FATAL_FAILURE(open_with("", "COLUMN_DATEFMT=\"(nosuch=DATE9.)\"", {column("dt", 91, 10, 6)}, ""));
    // The same unknown column is accepted when the SQL text is empty.
    EXPECT_EQ(describe_table(), 0);
}

TEST_F(DescribeOptions, NullabilityOptionMarksNamedColumnsOrAllVisibleOnes) {
    const std::vector<col_desc> described = {column("a", 4, 10, 4), column("b", 4, 10, 4, 0, 0),
                                             column("hidden", 12, 20, 20)};
    // a is set to not nullable. b, which the driver reported as not nullable, is set back to
    // nullable. ghost matches nothing.
    ASSERT_NO_FATAL_FAILURE(open_with("", "COLUMN_NULLS=\"(a=no ghost=NO b=yes)\"", described));
    ASSERT_EQ(describe_table(), 0);
    EXPECT_EQ(rec(0).desc.nullable, 0);
    EXPECT_EQ(rec(1).desc.nullable, 1);
    EXPECT_EQ(rec(2).desc.nullable, 1);
    // The option changes the record's nullable value, but the column's not-null attribute still
    // follows the driver's description of b.
    EXPECT_TRUE(col(1).attributes & COLATTR_NOT_NULL) << "the not-null flag comes from the describe";
    release_all();

    // _all_ applies the setting to every visible column.
    ASSERT_NO_FATAL_FAILURE(open_with("", "COLUMN_NULLS=\"(_all_=NO)\"", described));
    table.visible_count = 2;  // the last column is a hidden trailing one
    ASSERT_EQ(describe_table(), 0);
    EXPECT_EQ(rec(0).desc.nullable, 0);
    EXPECT_EQ(rec(1).desc.nullable, 0);
    EXPECT_EQ(rec(2).desc.nullable, 1) << "the hidden column is not visible to the option";
}

TEST_F(DescribeOptions, NameLookUpsSeeVisibleColumnsIgnoringCase) {
    ASSERT_NO_FATAL_FAILURE(open_with("", "DBZORTYPE=\"(HIDDEN=CHAR(3))\"",
                                      {column("Alpha", 4, 10, 4), column("beta", 4, 10, 4), column("hidden", 12, 9, 9)}));
    table.visible_count = 2;
    // The override names HIDDEN, which only matches a hidden column, so that column keeps its
    // described type and size and one message is issued.
    ASSERT_EQ(describe_table(), 0);
    EXPECT_EQ(rec(2).sql_type, 12);
    EXPECT_EQ(rec(2).desc.column_size, 9u) << "an override cannot reach the hidden column";
    EXPECT_EQ(standin::issued_messages_take().size(), 1u);

    char name[] = "ALPHA";
    counted_text wanted{5, 6, name, nullptr};
    // -7 is a sentinel: a successful look-up writes the column's index over it, and a failed one
    // leaves it untouched.
    int32_t index = -7;
    EXPECT_EQ(find_column_by_name(ctx, &wanted, &index), 0);
    EXPECT_EQ(index, 0);
    char hidden[] = "hidden";
    counted_text other{6, 7, hidden, nullptr};
    index = -7;
    EXPECT_EQ(find_column_by_name(ctx, &other, &index), DBU_NOCOLUMN);
    EXPECT_EQ(index, -7);
    EXPECT_EQ(standin::message_params(), (std::vector<std::string>{"hidden"}));
}

// A data source that reports no usable maximum name length keeps names of
// up to 256 bytes in 257-byte buffers; a reported maximum cuts them.
TEST_F(DescribeOptions, ColumnNamesAreCutToTheDataSourceMaximum) {
    const std::string long_name(256, 'n');
    // A maximum of -1 means the data source reported no usable limit, while 10 cuts the name. The
    // kept length is 256 or 10 respectively, always with one more byte for the terminating zero.
    for (const int16_t maximum : {int16_t{-1}, int16_t{10}}) {
        SCOPED_TRACE(maximum);
        info->max_column_name_len = maximum;
        ASSERT_NO_FATAL_FAILURE(open_with("", "", {column(long_name, 4, 10, 4)}));
        ASSERT_EQ(describe_table(), 0);
        const int32_t kept = maximum < 0 ? 256 : maximum;
        EXPECT_EQ(rec(0).name.length, kept);
        EXPECT_EQ(rec(0).name.capacity, kept + 1);
        EXPECT_EQ(rec(0).name.text[kept], '\0');
        release_all();
    }
}

}  // namespace
