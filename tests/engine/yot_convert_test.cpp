// The host values a read thread makes of ODBC date, time and timestamp
// structures, by the host column's format class.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "engine/query/yot_partition.h"
#include "records/driver_records.h"
#include "engine/query/yot_thread.h"
#include "host/dravello.h"
#include "host/host_calendar.h"
#include "host/host_services.h"

namespace {

// The check compares the exact bit pattern with HOST_MISSING_BITS, so a NaN with any other bits is
// not taken as the missing value.
bool is_missing(double v) { return std::bit_cast<uint64_t>(v) == HOST_MISSING_BITS; }

TEST(ThreadedReadConvert, DatesByFormatClass) {
    struct date_case {
        odbc_date date;
        int32_t format_class;
        double expected;  // NaN: the missing value
    };
    // M only marks a case that expects the missing value; NaN never compares equal to itself, so
    // those cases go through is_missing instead of EXPECT_EQ.
    const double M = std::nan("");
    // Worked values: 2000-01-01 is 40 years of 365 days plus the 10 leap days from 1960 to 1996,
    // giving 14610, and 2000-02-29 adds January's 31 and February's 28 days, 59 more. 1900-02-29
    // is missing because 1900 is no leap year. 1582-01-01 is the first day accepted, so 1581-12-31
    // is missing. A DATETIME class multiplies the day count by 86400 seconds, and a TIME or zero
    // class gives missing for a date.
    const date_case cases[] = {
        {{1960, 1, 1}, FORMAT_CLASS_DATE, 0},
        {{1959, 12, 31}, FORMAT_CLASS_DATE, -1},
        {{2000, 1, 1}, FORMAT_CLASS_DATE, 40 * 365 + 10},
        {{1582, 1, 1}, FORMAT_CLASS_DATE, -138061},
        {{HOST_LAST_DAY.year, 12, 31}, FORMAT_CLASS_DATE, HOST_LAST_DATE_VALUE},
        {{HOST_LAST_DAY.year, 12, 31}, FORMAT_CLASS_DATETIME, HOST_LAST_DATE_VALUE * 86400.0},
        {{1900, 2, 29}, FORMAT_CLASS_DATE, M},
        {{2000, 2, 29}, FORMAT_CLASS_DATE, 40 * 365 + 10 + 59},
        {{99, 1, 1}, FORMAT_CLASS_DATE, M},
        {{-5, 1, 1}, FORMAT_CLASS_DATE, M},
        {{1581, 12, 31}, FORMAT_CLASS_DATE, M},
        {{20001, 1, 1}, FORMAT_CLASS_DATE, M},
        {{2001, 4, 31}, FORMAT_CLASS_DATE, M},
        {{2001, 13, 1}, FORMAT_CLASS_DATE, M},
        {{1960, 1, 2}, FORMAT_CLASS_DATETIME, 86400},
        {{1960, 1, 2}, FORMAT_CLASS_TIME, M},
        {{1960, 1, 2}, 0, M},
    };
    for (const date_case& c : cases) {
        // The trace names the date and the format class of a failing case.
        SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                     std::to_string(c.date.day) + " class " + std::to_string(c.format_class));
        const double v = yot_date_value(c.date, c.format_class);
        if (std::isnan(c.expected))
            EXPECT_TRUE(is_missing(v)) << v;
        else
            EXPECT_EQ(v, c.expected);
    }
}

TEST(ThreadedReadConvert, Timestamps) {
    // 1960-01-02 00:00:01.5 gives 86400 + 1.5 seconds as DATETIME, only the 1.5 seconds into the
    // day as TIME, and the whole day 1 as DATE.
    const odbc_timestamp ts{1960, 1, 2, 0, 0, 1, 500000000};
    EXPECT_EQ(yot_timestamp_value(ts, FORMAT_CLASS_DATETIME), 86401.5);
    EXPECT_EQ(yot_timestamp_value(ts, FORMAT_CLASS_TIME), 1.5);
    EXPECT_EQ(yot_timestamp_value(ts, FORMAT_CLASS_DATE), 1);
    EXPECT_TRUE(is_missing(yot_timestamp_value(ts, 0)));
    EXPECT_TRUE(is_missing(yot_timestamp_value({1900, 2, 29, 1, 0, 0, 0}, FORMAT_CLASS_DATETIME)));
}

// The column choice beyond what PostgreSQL can show: BIT, the DB2 family,
// Oracle's DECIMAL integers and a data source that cannot convert.
TEST(YotPartitionChoice, ColumnChoiceByDataSource) {
    constexpr int16_t BIT = -7, INTEGER = 4, DECIMAL = 3, FLOAT = 6, REAL = 7, NUMERIC = 2;
    dbms_info plain{};
    // Every conversion field gets the same mask. no_function is copied before convert_functions is
    // set, so it differs from plain only there. db2 and oracle differ from plain only in
    // dbms_type.
    plain.convert_decimal = plain.convert_numeric = plain.convert_float = plain.convert_real = 0x8;
    // The conversion without the CONVERT function (MariaDB Connector/ODBC).
    dbms_info no_function = plain;
    plain.convert_functions = 0x1;
    dbms_info db2 = plain;
    db2.dbms_type = DBMS_DB2;
    dbms_info oracle = plain;
    oracle.dbms_type = DBMS_ORACLE;
    // no_convert is zero-initialized, so none of its conversion fields or its convert_functions
    // are set.
    dbms_info no_convert{};
    struct choice_case {
        const char* what;
        std::vector<partition_candidate> columns;
        const dbms_info* info;
        int32_t index;
        bool convert, nullable, bit;
    };
    const choice_case cases[] = {
        {"bit", {{BIT, 1, 0, false, false}}, &plain, 0, false, false, true},
        {"decimal 12,2 for db2", {{DECIMAL, 12, 2, false, false}}, &db2, 0, true, false, false},
        {"decimal 12,2 elsewhere", {{DECIMAL, 12, 2, false, false}}, &plain, -1, false, false, false},
        {"decimal 10,0 on oracle is an integer", {{DECIMAL, 10, 0, false, false}}, &oracle, 0, false, false, false},
        {"later convertible wins", {{NUMERIC, 5, 0, false, false}, {DECIMAL, 8, 2, true, false}}, &plain, 1, true,
         true, false},
        {"no integer conversion", {{NUMERIC, 5, 0, false, false}}, &no_convert, -1, false, false, false},
        {"no convert function", {{NUMERIC, 5, 0, false, false}}, &no_function, -1, false, false, false},
        {"float and real are never chosen", {{FLOAT, 7, 0, false, false}, {REAL, 7, 0, false, false}}, &db2, -1,
         false, false, false},
        {"pass-down column skipped", {{INTEGER, 10, 0, false, true}, {INTEGER, 10, 0, true, false}}, &plain, 1,
         false, true, false},
        {"nullable integer before convertible", {{NUMERIC, 5, 0, false, false}, {INTEGER, 10, 0, true, false}},
         &plain, 1, false, true, false},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(c.what);
        const partition_choice got = choose_partition_column(c.columns, c.info);
        EXPECT_EQ(got.index, c.index);
        // When no column is chosen (index -1), the convert, nullable and bit flags are not
        // compared.
        if (c.index < 0) continue;
        EXPECT_EQ(got.convert, c.convert);
        EXPECT_EQ(got.nullable, c.nullable);
        EXPECT_EQ(got.bit, c.bit);
    }
}

}  // namespace
