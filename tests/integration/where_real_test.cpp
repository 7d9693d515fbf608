// Reads with a host WHERE expression on the real drivers: the rows with the
// expression passed down equal the rows the host selects when it reads
// every row and tests each itself; what went down is in the statement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/stmt_state.h"
#include "host/status_codes.h"
#include "tests/integration/read_road_fixture.h"

namespace {

using testenv::source;

// Each test its own table: ctest runs them side by side on one database.
std::string g_table;

std::vector<std::string> table_sql(const testenv::dsn_info& d) {
    std::vector<std::string> sql = {"DROP TABLE " + g_table,
                                    "CREATE TABLE " + g_table + " (k INTEGER, name VARCHAR(20), d DATE, x FLOAT)"};
    const char* names[] = {"'alpha'", "'beta'", "'O''Brien'", "'back\\slash'", "NULL", "'gamma'"};
    for (int k = 1; k <= 30; ++k) {
        char day[16];
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", 2019 + k / 12, k % 12 + 1, k % 27 + 1);
        const std::string x = k % 5 == 0 ? "NULL" : std::to_string(k % 7 - 2.5);
        sql.push_back("INSERT INTO " + g_table + " VALUES (" + std::to_string(k) + ", " + names[k % 6] + ", " +
                      (k % 8 == 0 ? std::string("NULL") : "'" + std::string(day) + "'") + ", " + x + ")");
    }
    (void)d;
    return sql;
}

std::string row_text(const table_cursor* c) {
    const table_desc* t = c->ctx->table;
    std::string out;
    for (int32_t k = 0; k < c->column_count; ++k) {
        const table_column& col = t->columns[c->columns[k]];
        const auto* at = static_cast<const unsigned char*>(c->current_row) + col.value_offset;
        if (col.host_kind == HOST_KIND_NUMERIC) {
            double v;
            std::memcpy(&v, at, sizeof v);
            char text[40];
            std::snprintf(text, sizeof text, "%.15g", v);
            out += std::isnan(v) ? std::string(".") : std::string(text);
        } else {
            std::string v(reinterpret_cast<const char*>(at), static_cast<size_t>(col.value_length));
            while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.pop_back();
            out += v;
        }
        out += "|";
    }
    return out;
}

struct read_result {
    int32_t status = 0;
    std::vector<std::string> rows;
    std::string statement;
};

read_result read_where(readroad::library_session& s, const std::string& where, uint32_t flags) {
    read_result r;
    read_request request{};
    request.table = g_table.data();
    request.table_length = static_cast<int32_t>(g_table.size());
    request.flags = flags;
    request.where = where.data();
    request.where_length = static_cast<int32_t>(where.size());
    table_cursor* cursor = nullptr;
    r.status = s.ops()->open_table(s.vector(), s.library(), &request, &cursor);
    if (r.status != 0) return r;
    const auto* state = static_cast<const stmt_state*>(cursor->ctx->state);
    r.statement.assign(state->read_stmt->sql.text, static_cast<size_t>(state->read_stmt->sql.length));
    for (int32_t rc; (rc = s.ops()->next_row(s.vector(), cursor)) != X_WEOF;) {
        if (rc < 0) {
            r.status = rc;
            break;
        }
        r.rows.push_back(row_text(cursor));
    }
    const int32_t closed = s.ops()->close_table(s.vector(), cursor);
    if (r.status == 0) r.status = closed;
    return r;
}

// The sources on which something of a case goes down: where a data source
// compares otherwise than the host (text by its collation, values the host
// reads as missing or holds rounded, datetimes kept as text), the
// comparison stays with the host.
constexpr unsigned SQLITE = 1, PG = 2, PGW = 4, MARIA = 8, ALL = 15, NONE = 0;

unsigned bit_of(source kind) {
    switch (kind) {
        case source::sqlite: return SQLITE;
        case source::pg_ansi: return PG;
        case source::pg_unicode: return PGW;
        default: return MARIA;
    }
}

struct where_case {
    const char* where;
    unsigned down_on;  // the sources where something of it reaches the data source
};

void check_cases(readroad::library_session& s, source kind, const std::vector<where_case>& cases) {
    for (const where_case& c : cases) {
        SCOPED_TRACE(c.where);
        const read_result down = read_where(s, c.where, 0);
        const read_result host = read_where(s, c.where, READREQ_WHERE_HOST_ONLY);
        ASSERT_EQ(down.status, 0);
        ASSERT_EQ(host.status, 0);
        EXPECT_EQ(down.rows, host.rows);
        EXPECT_EQ(host.statement.find("WHERE"), std::string::npos) << host.statement;
        EXPECT_EQ(down.statement.find("WHERE") != std::string::npos, (c.down_on & bit_of(kind)) != 0)
            << down.statement;
    }
}

// x FLOAT holds NaN and infinities on PostgreSQL and SQLite, which the host
// reads as missing, and is MariaDB's 4-byte REAL; SQLite's driver reads
// numbers with 15 digits; d DATE: dates past the host's calendar on
// PostgreSQL, text on SQLite.
const std::vector<where_case> k_constants_and_columns = {
    {"k > 5 and k <= 20", ALL},
    {"x < 0", NONE},
    {"not (x >= 0)", NONE},
    {"x = .", MARIA},
    {"x ^= .", ALL},
    {"name = 'O''Brien'", PG | PGW | MARIA},  // SQLite's column may hold a number or a BLOB
    {"name in ('alpha', 'beta') or k = 1", PG | PGW | MARIA},
    {"name ^= 'beta'", PG | PGW},  // MariaDB's collation folds case
    {"name < 'b'", NONE},
    {"k between 3 and 7", ALL},
    {"k not between 3 and 27", ALL},
    {"k not in (1, 2, 3) and x > -1", ALL},
    {"d > '01JUN2020'd", PG | PGW | MARIA},
    {"d <= '01JUN2020'd or k = 30", NONE},  // MariaDB orders 2020-00-15 among the dates
    {"d is missing", NONE},
    {"name is missing", NONE},
    {"name is not missing", ALL},
    {"x is not missing and k - 1 > 2", ALL},
    {"k * 2 + 1 >= 31", NONE},  // a product can leave the integer's range
    {"k / 2 > 7", NONE},
    {"k = x", NONE},
    {"name = 'back\\slash' or k = 2", NONE},
    {"name = 'back\\slash' and k > 2", ALL},
    {"not (k < 10 or name = 'alpha')", ALL},
    {"(k + 1) * 2 > 25 and (x < 0 or (k - 1) / 2 >= 9)", NONE},
    // A date is a count of days to the host, not to the data source.
    {"d > 22000", NONE},
    {"d + 1 > '01JUN2020'd", NONE},
};

TEST(WherePassReal, ConstantsAndColumnsEqualTheHostsOwnFiltering) {
    g_table = "where_rows_columns";
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        session.run_sql(d, table_sql(d));
        ASSERT_EQ(session.connect(d), 0);
        check_cases(session, d.kind, k_constants_and_columns);
        session.disconnect();
        session.run_sql(d, {"DROP TABLE " + g_table});
    });
}

// MariaDB's connector takes no {fn CONVERT}: its MOD goes without it.
TEST(FuncPassReal, HostFunctionsEqualTheHostsOwnFiltering) {
    g_table = "where_rows_functions";
    testenv::for_each_source({source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        session.run_sql(d, table_sql(d));
        ASSERT_EQ(session.connect(d), 0);
        check_cases(session, d.kind,
                    {
                        // The sources change letters beyond ASCII otherwise.
                        {"upcase(name) = 'ALPHA'", NONE},
                        {"lowcase(name) in ('beta', 'gamma')", NONE},
                        {"abs(x) > 2", PG | PGW},  // MariaDB's FLOAT is a 4-byte REAL
                        {"mod(k, 4) = 1", MARIA},  // psqlODBC converts to INTEGER
                        {"floor(x) = -2", PG | PGW},
                        {"year(d) = 2020 and month(d) > 3", MARIA},  // PostgreSQL's infinite dates
                        {"substr(name, 1, 2) = 'al'", NONE},         // characters, not bytes
                    });
        session.disconnect();
        session.run_sql(d, {"DROP TABLE " + g_table});
    });
}

// Number literals go down as the shortest text that reads back as the
// same double, so an exact decimal column finds 0.1 and -0.000001.
TEST(WherePassReal, DecimalLiteralsFindTheirRows) {
    g_table = "where_rows_decimals";
    testenv::for_each_source({source::sqlite, source::pg_ansi, source::pg_unicode, source::mariadb}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        std::vector<std::string> sql = {"DROP TABLE " + g_table, "CREATE TABLE " + g_table + " (k INTEGER, n NUMERIC(10,6))"};
        const char* values[] = {"0.1", "-0.000001", "1.5", "0.3", "NULL", "0.123457"};
        for (int k = 0; k < 6; ++k)
            sql.push_back("INSERT INTO " + g_table + " VALUES (" + std::to_string(k) + ", " + values[k] + ")");
        session.run_sql(d, sql);
        ASSERT_EQ(session.connect(d), 0);
        // NUMERIC may hold 'NaN' on PostgreSQL, which the host reads as
        // missing: a comparison that a missing value passes stays there.
        const unsigned exact = PG | PGW | MARIA;
        check_cases(session, d.kind,
                    {
                        {"n = 0.1", exact},
                        {"n = -0.000001", exact},
                        {"n in (0.1, 0.3, 0.123457)", exact},
                        {"n between 0.1 and 0.3", exact},
                        {"n > 0.1", exact},
                        {"n <= 0.3", MARIA},
                        {"n = 0.30000000000000004", exact},
                    });
        for (const char* where : {"n = 0.1", "n = -0.000001", "n in (0.1, 0.3, 0.123457)"})
            EXPECT_FALSE(read_where(session, where, 0).rows.empty()) << where;
        session.disconnect();
        session.run_sql(d, {"DROP TABLE " + g_table});
    });
}

// PostgreSQL's float8 holds NaN and the infinities, which the host reads
// as missing and PostgreSQL orders above every number (NaN) or at the ends:
// a comparison that a missing value passes, and IS MISSING, stay with the
// host; the others go down.
TEST(WherePassReal, SpecialDoublesStayWithTheHostWhereTheyWouldBeLost) {
    g_table = "where_rows_special";
    testenv::for_each_source({source::pg_ansi}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        std::vector<std::string> sql = {"DROP TABLE " + g_table, "CREATE TABLE " + g_table + " (k INTEGER, x DOUBLE PRECISION)"};
        const char* values[] = {"'NaN'", "'Infinity'", "'-Infinity'", "1.5", "NULL", "-2"};
        for (int k = 0; k < 6; ++k)
            sql.push_back("INSERT INTO " + g_table + " VALUES (" + std::to_string(k) + ", " + values[k] + ")");
        session.run_sql(d, sql);
        ASSERT_EQ(session.connect(d), 0);
        check_cases(session, d.kind,
                    {
                        {"x < 2", NONE},
                        {"x <= 1.5", NONE},
                        {"not (x > 0)", NONE},
                        {"x is missing", NONE},
                        {"x = .", NONE},
                        {"x > 1", ALL},
                        {"x ^= 1.5", ALL},
                        {"x is not missing", ALL},
                        {"x between -3 and 2", ALL},
                    });
        EXPECT_EQ(read_where(session, "x is missing", 0).rows.size(), 4u);
        session.disconnect();
        session.run_sql(d, {"DROP TABLE " + g_table});
    });
}

// A SQLite column holds values of any storage class: an INTEGER column a
// REAL, which the driver hands over with 15 digits (3.0000000000000004 as
// 3, 4.999999999999999 as 5), a column of no type or of STRING an integer
// or a REAL, a CLOB a BLOB; the host reads each as its column's kind, and
// SQLite compares a text with none of them. Number comparisons go down
// widened, text comparisons stay with the host.
TEST(WherePassReal, SqliteValuesOfEveryStorageClassSelectAsTheHostReadsThem) {
    g_table = "where_rows_storage";
    testenv::for_each_source({source::sqlite}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        session.run_sql(d, {"DROP TABLE " + g_table, "CREATE TABLE " + g_table + " (k INTEGER, i INTEGER, n, s STRING, c CLOB)",
                            "INSERT INTO " + g_table + " VALUES (1, 3.0000000000000004, 5, 1.0 / 3, CAST('2021-03-04' AS BLOB)), "
                            "(2, 1.0 / 3, '5', '0.333333333333333', '2021-03-04'), (3, 3, x'', x'', x''), "
                            "(4, 2.5, '', '', ''), (5, 4.999999999999999, NULL, NULL, NULL), (6, -7, 5.5, 'a', 'b')"});
        ASSERT_EQ(session.connect(d), 0);
        check_cases(session, d.kind,
                    {
                        {"i = 3", SQLITE},
                        {"i = 0.333333333333333", SQLITE},
                        {"i in (3, 5)", SQLITE},
                        {"i not in (3, 5)", SQLITE},
                        {"i >= 5 or i = -7", SQLITE},
                        {"i > 3", SQLITE},
                        {"i between 2.5 and 3", SQLITE},
                        {"i not between 0.333333333333333 and 3", SQLITE},
                        {"i ^= 3", SQLITE},
                        {"n = '5'", NONE},
                        {"s = '0.333333333333333'", NONE},
                        {"c = '2021-03-04'", NONE},
                        {"c = '' and k > 1", SQLITE},
                        {"n in ('5', '5.5')", NONE},
                        {"n is not missing", SQLITE},
                    });
        EXPECT_EQ(read_where(session, "i = 3", 0).rows.size(), 2u);
        EXPECT_EQ(read_where(session, "i in (3, 5)", 0).rows.size(), 3u);
        EXPECT_EQ(read_where(session, "n = '5'", 0).rows.size(), 2u);
        EXPECT_EQ(read_where(session, "c = '2021-03-04'", 0).rows.size(), 2u);
        session.disconnect();
        session.run_sql(d, {"DROP TABLE " + g_table});
    });
}

TEST(WherePassReal, AnExpressionThatCannotBeReadIsRefused) {
    g_table = "where_rows_refused";
    testenv::for_each_source({source::sqlite}, [&](const testenv::dsn_info& d) {
        readroad::library_session session;
        session.run_sql(d, table_sql(d));
        ASSERT_EQ(session.connect(d), 0);
        for (const char* bad : {"k >", "nope = 1", "k = 'a'", "name = 'open", "k in (1,", "upcase(k, 2) = 1", "k",
                                "(k + 1)", "k and x > 1", "not (k * 2)"}) {
            SCOPED_TRACE(bad);
            EXPECT_EQ(read_where(session, bad, 0).status, DV_WHERE_INVALID);
        }
        session.disconnect();
        session.run_sql(d, {"DROP TABLE " + g_table});
    });
}

}  // namespace
