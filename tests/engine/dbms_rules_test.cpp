// The identification's rules taken one by one: the version rule and the
// type table built from type-list rows, dialect by dialect.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/dbms_rules.h"
#include "engine/core/dbms_type_table.h"
#include "host/module_form.h"
#include "platform/host/standin.h"

extern "C" const image_info* mcn_main(const host_vector* hv, void* cookie);

namespace {

// A version is read as exactly two digits, a point, and then at most two more digits taken as the
// fraction. Reading stops at the first non-digit. For example, "11.x5" stops at 'x' and gives
// 11.0, while "9.7" has only one leading digit and gives -1.
TEST(DbmsVersionRule, ReadsTwoDigitsAPointAndUpToTwoFractionDigits) {
    struct version_case {
        const char* text;
        double number;
    } cases[] = {
        {"15.00.2000", 15.0},  {"09.07.0000", 9.07}, {"10.05.0000", 10.05}, {"10.11.000019", 10.11},
        // Only digits count: the second '.' of a three-part version is no digit.
        {"15.0.18", 15.0},     {"12.1", 12.1},       {"11.", 11.0},         {"11.x5", 11.0},
        {"9.7", -1.0},         {"3.39.3", -1.0},     {"", -1.0},            {"1", -1.0},
        {"ab.cd", -1.0},       {" 9.07", -1.0},      {"15-00", -1.0},
    };
    // Each case passes its full strlen as the length, so only the text itself bounds the reading.
    // The streamed text names the case that fails.
    for (const auto& c : cases)
        EXPECT_EQ(dbms_version_number(c.text, static_cast<int32_t>(std::strlen(c.text))), c.number) << c.text;
    // 9.70 and 9.7 are one number, so the DB2 9.7 threshold holds exactly.
    EXPECT_EQ(dbms_version_number("09.70", 5), 9.7);
    // The length bounds the reading: nothing behind it is looked at.
    EXPECT_EQ(dbms_version_number("15.0099", 4), 15.0);
    // A null text gives the same -1 as an unreadable version, even when the length is nonzero.
    EXPECT_EQ(dbms_version_number(nullptr, 10), -1.0);
}

// The major version is the character at offset 1 read as a digit. When that character is not a
// digit, 3 is returned. That covers "3.8" (offset 1 is the point), "0x.80" and the empty text,
// while "04.00" gives 4.
TEST(DbmsVersionRule, OdbcMajorVersionIsTheSecondDigit) {
    for (auto [text, major] : {std::pair{"03.80", 3}, {"02.50", 2}, {"03.52.0000", 3}, {"3.8", 3}, {"", 3},
                               {"0x.80", 3}, {"04.00", 4}})
        EXPECT_EQ(driver_odbc_major(text, static_cast<int32_t>(std::strlen(text))), major) << text;
}

// Type rows need the host's case rules.
class TypeTable : public testing::Test {
protected:
    // The host and module start before the dbms_info exists, because add_type_row applies the
    // host's case rules when it compares names.
    void SetUp() override {
        mcn_main(standin::host_start(), nullptr);
        info_ = std::make_unique<dbms_info>();
    }
    void TearDown() override {
        standin::host_stop();
        mcn_main(nullptr, nullptr);
    }

    // Builds one type-list row the way a driver returns it. A missing name leaves the name pointer
    // unset, a missing type or size sets the matching null flag, and params stays unset unless it
    // is given. reduce is passed straight through to add_type_row.
    void add(std::optional<std::string> name, std::optional<int16_t> type, std::optional<int32_t> size = std::nullopt,
             int16_t scale = 0, std::optional<std::string> params = std::nullopt, int16_t fixed = 0,
             bool reduce = false) {
        type_info_row row{};
        if (name) {
            row.type_name = name->c_str();
            row.type_name_length = static_cast<int32_t>(name->size());
        }
        // When the type is absent, its null flag is set and data_type is 0.
        row.data_type_null = !type;
        row.data_type = type.value_or(0);
        row.column_size_null = !size;
        row.column_size = size.value_or(0);
        if (params) {
            row.create_params = params->c_str();
            row.create_params_length = static_cast<int32_t>(params->size());
        }
        row.max_scale = scale;
        row.fixed_prec_scale = fixed;
        add_type_row(info_.get(), row, reduce);
    }
    // Runs the end-of-list step with reduce and with "TIMESTAMP" (nine bytes) as the timestamp
    // name. The Oracle cases show this name being used when no second timestamp row exists.
    void finish(bool reduce = false) { finish_type_table(info_.get(), reduce, "TIMESTAMP", 9); }
    // The default version of -1.0 is the same value dbms_version_number gives for text it cannot
    // read.
    void dialect(uint32_t type, double version = -1.0) {
        info_->dbms_type = type;
        info_->dbms_version = version;
    }
    // The tests show how the table is indexed. A nonnegative type code is its own index, and a
    // negative code -n sits at 20 + n. So SQL_LONGVARCHAR (-1) is at 21, SQL_WCHAR (-8) at 28 and
    // SQL_GUID (-11) at 31.
    const dbms_type_entry& entry(int index) const { return info_->type_table[index]; }
    std::string name(int index) const { return entry(index).type_name; }

    std::unique_ptr<dbms_info> info_;
};

// A later row of the same type replaces the stored one only when its name occurs, ignoring case,
// in the type's preferred text. The replacing row brings its own size with it, which is why the
// size becomes 11 here.
TEST_F(TypeTable, FirstRowOfATypeWinsUnlessALaterOneCarriesThePreferredName) {
    add("INTEGER", SQL_INTEGER, 10);
    add("COUNTER", SQL_INTEGER, 10);  // not a preferred name: the first stays
    EXPECT_EQ(name(SQL_INTEGER), "INTEGER");
    add("int", SQL_INTEGER, 11);      // INT occurs in "INTEGERLONG", case ignored
    EXPECT_EQ(name(SQL_INTEGER), "int");
    EXPECT_EQ(entry(SQL_INTEGER).column_size, 11);

    add("text", SQL_LONGVARCHAR, 2147483647);
    add("LONGVARCHAR", SQL_LONGVARCHAR, 1000);
    EXPECT_EQ(name(21), "LONGVARCHAR");
    // Indexes of 30 and above keep their first row whatever its name.
    add("ntext", SQL_WLONGVARCHAR, 1073741823);
    add("LONGVARCHAR", SQL_WLONGVARCHAR, 1);
    EXPECT_EQ(name(30), "ntext");
    // A type without a preferred text keeps its first row too.
    add("nchar", SQL_WCHAR, 4000);
    add("WCHAR", SQL_WCHAR, 4000);
    EXPECT_EQ(name(28), "nchar");
}

// The old date and time codes 9, 10 and 11 are stored at 91, 92 and 93, and their own slots stay
// empty. The codes -154, -150, -151, -152, -155 and 200 are not entered anywhere.
TEST_F(TypeTable, TypesAreFoldedIndexedOrDropped) {
    add("date", 9, 10);
    add("time", 10, 8);
    add("datetime", 11, 23, 3);
    add("time2", -154, 16, 7);   // SQL Server TIME2: a second time type, not stored over the first
    add("nvarchar", SQL_WVARCHAR, 4000);
    add("uniqueidentifier", SQL_GUID, 36);
    add("xml", -152, 0);         // -150, -151, -152, -155: outside the table
    add("sql_variant", -150, 8000);
    add("bignum", 200, 10);
    EXPECT_EQ(name(91), "date");
    EXPECT_EQ(name(92), "time");
    EXPECT_EQ(name(93), "datetime");
    EXPECT_TRUE(name(9).empty() && name(10).empty() && name(11).empty());
    EXPECT_EQ(name(29), "nvarchar");
    EXPECT_EQ(name(31), "uniqueidentifier");
    // Every slot is scanned, so a dropped row that landed at an unexpected index is still caught.
    for (int i = 0; i < DBMS_TYPE_TABLE_ENTRIES; ++i) {
        const std::string n = name(i);
        EXPECT_TRUE(n != "xml" && n != "sql_variant" && n != "bignum" && n != "time2") << i << " " << n;
    }
}

// Each of these three rows lacks either a name or a type, so the SQL_CHAR slot is still empty
// after all of them.
TEST_F(TypeTable, RowsWithoutNameOrTypeAreSkippedAndOtherNullsCountAsEmpty) {
    add(std::nullopt, SQL_CHAR, 10);
    add("", SQL_CHAR, 10);
    add("nameless", std::nullopt, 10);
    EXPECT_TRUE(name(SQL_CHAR).empty());
    // A null size is stored as 0, and null create-params give params_kind 0 with an empty text
    // rather than a null pointer.
    add("char", SQL_CHAR, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(name(SQL_CHAR), "char");
    EXPECT_EQ(entry(SQL_CHAR).column_size, 0);
    EXPECT_EQ(entry(SQL_CHAR).params_kind, 0);
    EXPECT_STREQ(entry(SQL_CHAR).create_params, "");
}

// params_kind counts the comma-separated parameters: "precision,scale" gives 2 and "max length"
// gives 1. Names and parameter texts longer than 127 characters are cut to 127; the SQL_BINARY row
// (-2) shows this at index 22.
TEST_F(TypeTable, FillsParametersLimitsAndCurrencyTypes) {
    add("decimal", SQL_DECIMAL, 38, 38, "precision,scale");
    add("varchar", SQL_VARCHAR, 8000, 0, "max length");
    add(std::string(300, 'x'), SQL_BINARY, 10, 0, std::string(200, 'p'));
    EXPECT_EQ(entry(SQL_DECIMAL).params_kind, 2);
    EXPECT_EQ(entry(SQL_DECIMAL).max_scale, 38);
    EXPECT_EQ(entry(SQL_VARCHAR).params_kind, 1);
    EXPECT_EQ(std::strlen(entry(22).type_name), 127u);
    EXPECT_EQ(std::strlen(entry(22).create_params), 127u);

    // The first four fixed-precision rows, stored or not, in the driver's order.
    add("money", SQL_DECIMAL, 19, 4, std::nullopt, 1);
    // Every row with fixed_prec_scale set is considered for a currency slot, whether or not it is
    // also stored in the type table.
    add("smallmoney", SQL_DECIMAL, 10, 4, std::nullopt, 1);
    add("currency", SQL_NUMERIC, 19, 4, "p,s", 1);
    add("cash", SQL_DOUBLE, 15, 0, "p", 1);
    // This fifth fixed-precision row arrives after the currency slots checked below are filled,
    // and none of them takes it.
    add("fifth", SQL_DECIMAL, 19, 4, std::nullopt, 1);
    const char* names[] = {"money", "smallmoney", "currency", "cash"};
    // The currency slots must follow the drivers' order of arrival, not the order of the type
    // codes.
    for (int i = 0; i < DBMS_CURRENCY_TYPES; ++i) EXPECT_STREQ(info_->currency_types[i].entry.type_name, names[i]);
    EXPECT_EQ(info_->currency_types[2].sql_type, SQL_NUMERIC);
    EXPECT_EQ(info_->currency_types[2].entry.params_kind, 2);
    EXPECT_EQ(info_->currency_types[0].entry.type_flags, TYPEF_FIXED_PREC_SCALE);
    EXPECT_EQ(info_->currency_types[0].entry.column_size, 19);
    EXPECT_EQ(name(SQL_DECIMAL), "decimal");     // money was not stored over decimal
    // SQL_NUMERIC had no earlier row, so "currency" is stored there and keeps its fixed-precision
    // flag in the table too.
    EXPECT_EQ(entry(SQL_NUMERIC).type_flags, TYPEF_FIXED_PREC_SCALE);
}

// An approximate number is created without precision and scale on every
// data source: MariaDB lists DOUBLE with "precision,scale", and DOUBLE(17,8)
// would keep eight decimals of every value.
TEST_F(TypeTable, ApproximateNumbersTakeNoParameters) {
    // Each dialect starts from a fresh dbms_info, so rows and currency slots from the previous
    // pass cannot affect the next.
    for (const uint32_t type : {0u, DBMS_NETEZZA, DBMS_NETEZZA | DBMS_NARROW_ONLY}) {
        SCOPED_TRACE(type);
        info_ = std::make_unique<dbms_info>();
        dialect(type);
        // The fixed-precision flag also makes this double the first currency type, which keeps the
        // params_kind of 2 that the table entry loses.
        add("double", SQL_DOUBLE, 17, 0, "precision,scale", 1);
        add("float", SQL_FLOAT, 10, 0, "precision,scale");
        add("real", SQL_REAL, 17, 0, "precision");
        add("decimal", SQL_DECIMAL, 65, 30, "precision,scale");
        EXPECT_EQ(entry(SQL_DOUBLE).params_kind, 0);
        EXPECT_EQ(entry(SQL_FLOAT).params_kind, 0);
        EXPECT_EQ(entry(SQL_REAL).params_kind, 0);
        EXPECT_EQ(entry(SQL_DECIMAL).params_kind, 2);
        EXPECT_EQ(info_->currency_types[0].entry.params_kind, 2);  // the currency copy keeps its kind
    }
}

// For SQL Server, finish copies the widest timestamp row after the first into the alternate slot.
// Here that is datetime2 at 27 with scale 7, ahead of smalldatetime and the 20-wide row. When the
// driver bit DBMS_DRIVER_SQLSRV32 is also set, the alternate slot stays empty.
TEST_F(TypeTable, SqlServerKeepsItsWidestSecondTimestampUnlessItsOwnDriverListsIt) {
    dialect(DBMS_SQLSERVER, 15.0);
    add("datetime", SQL_TYPE_TIMESTAMP, 23, 3);
    add("smalldatetime", SQL_TYPE_TIMESTAMP, 16, 0);
    add("datetime2", SQL_TYPE_TIMESTAMP, 27, 7);
    add("datetime2narrow", SQL_TYPE_TIMESTAMP, 20, 0);
    finish();
    EXPECT_EQ(name(93), "datetime");
    EXPECT_EQ(name(DBMS_TYPE_ALT_TIMESTAMP), "datetime2");
    EXPECT_EQ(entry(DBMS_TYPE_ALT_TIMESTAMP).max_scale, 7);

    info_ = std::make_unique<dbms_info>();
    dialect(DBMS_SQLSERVER | DBMS_DRIVER_SQLSRV32, 15.0);
    add("datetime", SQL_TYPE_TIMESTAMP, 23, 3);
    add("datetime2", SQL_TYPE_TIMESTAMP, 27, 7);
    finish();
    EXPECT_EQ(name(93), "datetime");
    EXPECT_TRUE(name(DBMS_TYPE_ALT_TIMESTAMP).empty());
}

// For Oracle above 10, the alternate slot takes the first timestamp row after DATE. A 29-wide row
// is entered at 26, while a 27-wide row keeps 27. When DATE is the only row, the alternate is
// built from the name that finish passes, at size 26. With TS1 and TS2 listed, only TS1 is used.
TEST_F(TypeTable, OracleAbove10HasTwoTimestampsOfSize26) {
    struct oracle_case {
        double version;
        std::vector<std::pair<const char*, int32_t>> rows;
        const char* alt_name;
        int32_t alt_size;
    } cases[] = {
        {11.02, {{"DATE", 19}, {"TIMESTAMP(6)", 29}}, "TIMESTAMP(6)", 26},
        {11.02, {{"DATE", 19}, {"TIMESTAMP(6)", 27}}, "TIMESTAMP(6)", 27},
        {11.02, {{"DATE", 19}}, "TIMESTAMP", 26},
        {11.02, {{"DATE", 19}, {"TS1", 29}, {"TS2", 29}}, "TS1", 26},
        {10.0, {{"DATE", 19}, {"TIMESTAMP(6)", 29}}, "", 0},  // 10.00 is not above 10
    };
    for (const oracle_case& c : cases) {
        info_ = std::make_unique<dbms_info>();
        dialect(DBMS_ORACLE, c.version);
        for (auto [n, size] : c.rows) add(n, SQL_TYPE_TIMESTAMP, size, 6);
        finish();
        EXPECT_EQ(name(93), "DATE") << c.version;
        EXPECT_EQ(name(DBMS_TYPE_ALT_TIMESTAMP), c.alt_name) << c.version << " " << c.rows.size();
        EXPECT_EQ(entry(DBMS_TYPE_ALT_TIMESTAMP).column_size, c.alt_size) << c.version << " " << c.rows.size();
    }
}

// For the DB2 family, a version of at least 9.7 and a row wider than 26 give an alternate
// TIMESTAMP at 26 with scale 6. With reduce set, the row itself is stored as 26 with scale 6
// instead, and no alternate is made.
TEST_F(TypeTable, Db2TimestampsFromVersion97OrReducedToSize26) {
    struct db2_case {
        double version;
        bool reduce;
        int32_t size;
        int32_t ts_size, ts_scale;
        bool alt;
    } cases[] = {
        {9.07, false, 32, 32, 12, false},  // 09.07.0000 is 9.07, below 9.7
        {10.05, false, 32, 32, 12, true},
        {9.7, false, 32, 32, 12, true},
        {10.05, false, 26, 26, 12, false}, // not wider than 26
        {10.05, true, 32, 26, 6, false},   // ZOR_DB2_TS_REDUCE_SCALE: the row itself is taken as 26 and 6
    };
    for (const db2_case& c : cases) {
        info_ = std::make_unique<dbms_info>();
        dialect(DBMS_DB2 | DBMS_DB2_UDB | DBMS_DB2_READONLY, c.version);
        // reduce is passed to both add_type_row and finish, so the row is already reduced by the
        // time finish looks for an alternate.
        add("TIMESTAMP", SQL_TYPE_TIMESTAMP, c.size, 12, std::nullopt, 0, c.reduce);
        finish(c.reduce);
        EXPECT_EQ(entry(93).column_size, c.ts_size) << c.version;
        EXPECT_EQ(entry(93).max_scale, c.ts_scale) << c.version;
        EXPECT_EQ(!name(DBMS_TYPE_ALT_TIMESTAMP).empty(), c.alt) << c.version << " " << c.size;
        if (c.alt) {
            EXPECT_EQ(name(DBMS_TYPE_ALT_TIMESTAMP), "TIMESTAMP");
            EXPECT_EQ(entry(DBMS_TYPE_ALT_TIMESTAMP).column_size, 26);
            EXPECT_EQ(entry(DBMS_TYPE_ALT_TIMESTAMP).max_scale, 6);
        }
    }
    // The reduction is the DB2 family's alone.
    info_ = std::make_unique<dbms_info>();
    // With PostgreSQL, the reduce flag leaves the row's width of 32 unchanged.
    dialect(DBMS_POSTGRESQL, 15.0);
    add("timestamp", SQL_TYPE_TIMESTAMP, 32, 12, std::nullopt, 0, true);
    EXPECT_EQ(entry(93).column_size, 32);
}

}  // namespace
