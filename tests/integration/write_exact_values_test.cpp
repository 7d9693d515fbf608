// A written value is the value the host held, checked with the data
// source's own client on every real driver, one row per array and in
// arrays: integers below 2^53 to the last digit, exact numbers rounded only
// to the scale the created column holds (and then counted in a warning),
// doubles in full, TIME with its fraction and up to 24:00:00, datetimes far
// from 1960 to the microsecond, in a type without a time zone.
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/support/source_client.h"

namespace {

using testenv::source;

double missing() {
    const uint64_t bits = 0xFFFFD10000000000ull;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
double at(int y, unsigned m, unsigned d, double seconds) {
    using namespace std::chrono;
    const auto days = (sys_days(year{y} / m / d) - sys_days(year{1960} / January / 1)).count();
    return static_cast<double>(days) * 86400.0 + seconds;
}

// A client's text of a value, compared as the value it names: trailing
// fraction zeros and a point left alone go (the SQLite module's "2.0" of a
// REAL is "2"), and a number with an exponent is the shortest text of its
// double.
std::string plain(std::string v) {
    if (v == testenv::CLIENT_NULL) return v;
    // A double with an exponent, whichever way the client writes it
    // (4.503599627370497e15, 1e300), as the shortest text of its value.
    if (v.find_first_of("eE") != std::string::npos) {
        char text[64];
        const auto r = std::to_chars(text, text + sizeof text, std::strtod(v.c_str(), nullptr));
        return std::string(text, r.ptr);
    }
    const size_t point = v.find('.');
    if (point != std::string::npos && v.find_first_of("eE") == std::string::npos) {
        while (v.back() == '0') v.pop_back();
        if (v.back() == '.') v.pop_back();
    }
    return v;
}

struct column_case {
    host_column_spec column;
    std::vector<double> host;         // one value per row
    std::vector<std::string> want;    // what the client shows, plain
    int rounded;                      // values the warning counts
};

constexpr int k_rows = 5;

// The columns as a CSV write or a copy makes them: w.d formats, a double,
// a TIME with six decimals, a datetime with six.
std::vector<column_case> cases(source kind) {
    const bool sqlite = kind == source::sqlite;
    const std::string null = testenv::CLIENT_NULL;
    return {
        // NUMERIC(20,0) / DECIMAL(20,0); SQLite creates a REAL column for it.
        {{"big", 3, HOST_KIND_NUMERIC, 20, 0, nullptr, 0, 0, 0},
         {4503599627370497.0, 9007199254740991.0, -9007199254740991.0, 2.5, missing()},
         {"4503599627370497", "9007199254740991", "-9007199254740991", sqlite ? "2.5" : "3", null},
         sqlite ? 0 : 1},
        // INTEGER
        {{"i", 1, HOST_KIND_NUMERIC, 9, 0, nullptr, 0, 0, 0},
         {2147483647.0, -2147483648.0, 1.5, -2.5, 0.0},
         {"2147483647", "-2147483648", "2", "-3", "0"},
         2},
        // NUMERIC(11,2), rounded as its decimal text says (1.005 is 1.01).
        {{"cents", 5, HOST_KIND_NUMERIC, 12, 2, nullptr, 0, 0, 0},
         {0.1 + 0.2, 12345678.91, 1.005, -0.005, -0.0},
         sqlite ? std::vector<std::string>{"0.30000000000000004", "12345678.91", "1.005", "-0.005", "0"}
                : std::vector<std::string>{"0.3", "12345678.91", "1.01", "-0.01", "0"},
         sqlite ? 0 : 3},
        // A double: every digit.
        {{"dbl", 3, HOST_KIND_NUMERIC, 0, 0, nullptr, 0, 0, 0},
         {0.1 + 0.2, 1e300, -2.5e-300, 4503599627370497.0, 0.1},
         {"0.30000000000000004", "1e+300", "-2.5e-300", "4503599627370497", "0.1"},
         0},
        {{"t6", 2, HOST_KIND_NUMERIC, 15, 6, "TIME", FORMAT_CLASS_TIME, 0, 0},
         {12 * 3600 + 0.5, 10 * 3600 + 0.25, 86399.999999, 86399.9999996, 86400},
         {"12:00:00.5", "10:00:00.25", "23:59:59.999999", "24:00:00", "24:00:00"},
         0},
        {{"ts", 2, HOST_KIND_NUMERIC, 26, 6, "DATETIME", FORMAT_CLASS_DATETIME, 0, 0},
         {at(2099, 12, 31, 86399.999999), at(1700, 1, 1, 0.999999), at(2099, 12, 31, 86399.999998),
          at(1960, 1, 1, 0), at(2231, 6, 30, 43200.000001)},
         // SQLite's timestamp holds milliseconds: six digits are stored cut
         // (the create warns of it).
         sqlite ? std::vector<std::string>{"2099-12-31 23:59:59.999", "1700-01-01 00:00:00.999",
                                           "2099-12-31 23:59:59.999", "1960-01-01 00:00:00", "2231-06-30 12:00:00"}
                : std::vector<std::string>{"2099-12-31 23:59:59.999999", "1700-01-01 00:00:00.999999",
                                           "2099-12-31 23:59:59.999998", "1960-01-01 00:00:00",
                                           "2231-06-30 12:00:00.000001"},
         0},
    };
}

// Each column as its client shows it: text, not a number the client rounds.
std::string select_of(source kind, const std::vector<column_case>& all, const std::string& table) {
    std::string s = "SELECT ";
    for (size_t k = 0; k < all.size(); ++k) {
        const std::string name = all[k].column.name;
        if (k) s += ", ";
        if (kind == source::mariadb) s += "CAST(`" + name + "` AS CHAR)";
        else if (kind == source::sqlite) s += name;
        else s += name + "::text";
    }
    return s + " FROM " + table + " ORDER BY id";
}

std::vector<std::string> fields(const std::string& row) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1) out.push_back(row.substr(from, bar - from));
    out.push_back(row.substr(from));
    return out;
}

TEST(WriteExactValues, EveryValueArrivesAsTheHostHeldItOrIsCounted) {
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb},
                             [&](const testenv::dsn_info& d) {
        const std::vector<column_case> all = cases(d.kind);
        std::vector<host_column_spec> columns{{"id", 2, HOST_KIND_NUMERIC, 8, 0, nullptr, 0, 0, 0}};
        for (const column_case& c : all) columns.push_back(c.column);
        for (const char* buff : {"INSERTBUFF=1", "INSERTBUFF=3"}) {
            SCOPED_TRACE(buff);
            readroad::library_session session;
            const std::string table = "kst_exact_values";
            session.run_sql(d, {"DROP TABLE " + table});
            ASSERT_EQ(session.connect(d, buff), 0);
            output_table_spec spec{table.c_str(), static_cast<int32_t>(table.size()), nullptr, 0, columns.data(),
                                   static_cast<int32_t>(columns.size()), 1};
            stmt_ctx* out = nullptr;
            ASSERT_EQ(session.ops()->output_open(session.vector(), session.library(), &spec, &out), 0)
                << standin::status_message(DBU_EXECUTE);
            char* row = static_cast<char*>(out->host_row);
            for (int i = 0; i < k_rows; ++i) {
                const double id = i;
                std::memcpy(row + out->table->columns[0].value_offset, &id, 8);
                for (size_t k = 0; k < all.size(); ++k)
                    std::memcpy(row + out->table->columns[k + 1].value_offset, &all[k].host[static_cast<size_t>(i)], 8);
                ASSERT_EQ(session.ops()->output_row(session.vector(), out), 0)
                    << "row " << i << ": " << standin::status_message(DBU_EXECUTE);
            }
            (void)standin::log_take();
            ASSERT_EQ(session.ops()->output_close(session.vector(), out), 0);
            const std::vector<std::string> log = standin::log_take();
            session.disconnect();

            const std::vector<std::string> rows = testenv::client_rows(d, select_of(d.kind, all, table));
            ASSERT_EQ(rows.size(), static_cast<size_t>(k_rows));
            for (size_t i = 0; i < rows.size(); ++i) {
                const std::vector<std::string> got = fields(rows[i]);
                ASSERT_EQ(got.size(), all.size()) << rows[i];
                for (size_t k = 0; k < all.size(); ++k)
                    EXPECT_EQ(plain(got[k]), all[k].want[i]) << all[k].column.name << " row " << i;
            }
            for (const column_case& c : all) {
                const std::string name = c.column.name;
                std::string line;
                for (const std::string& l : log)
                    if (l.find(" of column " + name + " rounded") != std::string::npos) line = l;
                if (c.rounded == 0) {
                    EXPECT_EQ(line, "") << name;
                } else {
                    const std::string count = std::to_string(c.rounded) + (c.rounded == 1 ? " value" : " values") +
                                              " of column " + name + " rounded to ";
                    EXPECT_NE(line.find(count), std::string::npos) << name << ": " << line;
                }
            }
            if (d.kind == source::pg_ansi || d.kind == source::pg_unicode) {
                // A datetime without a zone is stored without one.
                const std::vector<std::string> type = testenv::client_rows(
                    d, "SELECT data_type FROM information_schema.columns WHERE table_name = '" + table +
                           "' AND column_name = 'ts'");
                ASSERT_EQ(type.size(), 1u);
                EXPECT_EQ(type[0], "timestamp without time zone");
            }
        }
    });
}

}  // namespace
