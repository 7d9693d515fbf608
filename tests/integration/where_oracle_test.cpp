// The WHERE oracle: for every column and value of the shared hostile-values
// fixture, on every real source, a comparison passed down to the data source
// selects exactly the rows the host selects when it reads every row and
// tests each itself. The values compared with are those the data source's
// own client reads back from the fixture and those the host reads; where
// the data source would compare otherwise (collation, values the host reads
// as missing or holds rounded, text it holds cut), the comparison must stay
// with the host, so both reads still agree. One process per source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "records/stmt_state.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/integration/zor_run.h"
#include "tests/support/host_constants.h"
#include "tests/support/hostile_values.h"

namespace {

namespace hv = testenv::hostile;
using testenv::dsn_info;

// A value of one column as the host holds it.
struct host_value {
    bool missing = true;
    double number = 0;
    std::string text;
};

struct host_column {
    std::string name;
    bool numeric = false;
    int32_t format_class = 0;  // 1 date, 2 time, 3 datetime
};

struct host_table {
    std::vector<host_column> columns;
    std::vector<std::vector<host_value>> rows;  // in the columns' order; column 0 is id
};

struct selection {
    int32_t status = 0;
    std::set<long> ids;
    bool passed_down = false;
    std::string statement;
};

host_value value_at(const table_column& c, const void* row) {
    host_value v;
    const auto* at = static_cast<const unsigned char*>(row) + c.value_offset;
    if (c.host_kind == HOST_KIND_NUMERIC) {
        std::memcpy(&v.number, at, sizeof v.number);
        v.missing = !std::isfinite(v.number);
        return v;
    }
    if (c.host_kind == HOST_KIND_VARYING) {
        const char* text = nullptr;
        int32_t length = 0;
        std::memcpy(&text, at, sizeof text);
        std::memcpy(&length, at + 8, sizeof length);
        if (text && length > 0) v.text.assign(text, static_cast<size_t>(length));
    } else {
        v.text.assign(reinterpret_cast<const char*>(at), static_cast<size_t>(c.value_length));
    }
    while (!v.text.empty() && v.text.back() == ' ') v.text.pop_back();
    v.missing = v.text.empty();
    return v;
}

// One read of the table, every row or those the expression selects.
// With a column named, only the key and that column are read.
selection select_rows(readroad::library_session& s, const std::string& table, const std::string& where,
                      uint32_t flags, host_table* all = nullptr, const std::string& column = "") {
    selection out;
    const char* const names[] = {"id", column.c_str()};
    read_request request{};
    request.table = table.data();
    request.table_length = static_cast<int32_t>(table.size());
    request.flags = flags;
    if (!column.empty()) {
        request.columns = names;
        request.column_count = 2;
    }
    if (!where.empty()) {
        request.where = where.data();
        request.where_length = static_cast<int32_t>(where.size());
    }
    table_cursor* cursor = nullptr;
    out.status = s.ops()->open_table(s.vector(), s.library(), &request, &cursor);
    if (out.status != 0) return out;
    const auto* state = static_cast<const stmt_state*>(cursor->ctx->state);
    const std::string statement(state->read_stmt->sql.text, static_cast<size_t>(state->read_stmt->sql.length));
    out.passed_down = statement.find(" WHERE ") != std::string::npos;
    out.statement = statement;
    const table_desc* t = cursor->ctx->table;
    if (all) {
        for (int32_t k = 0; k < cursor->column_count; ++k) {
            const table_column& c = t->columns[cursor->columns[k]];
            all->columns.push_back({std::string(c.name, static_cast<size_t>(c.name_length)),
                                    c.host_kind == HOST_KIND_NUMERIC, c.format_class});
        }
    }
    for (int32_t rc; (rc = s.ops()->next_row(s.vector(), cursor)) != X_WEOF;) {
        if (rc < 0) {
            out.status = rc;
            break;
        }
        std::vector<host_value> row;
        for (int32_t k = 0; k < cursor->column_count; ++k)
            row.push_back(value_at(t->columns[cursor->columns[k]], cursor->current_row));
        out.ids.insert(std::lround(row[0].number));
        if (all) all->rows.push_back(std::move(row));
    }
    const int32_t closed = s.ops()->close_table(s.vector(), cursor);
    if (out.status == 0) out.status = closed;
    return out;
}

// ---- host constants ---------------------------------------------------------

std::string text_constant(const std::string& text) { return testenv::host_text_constant(text); }
std::string number_text(double v) { return testenv::host_number_text(v); }
std::string host_date(const std::string& iso) { return testenv::host_date_text(iso); }
std::string iso_date(double days) { return testenv::iso_date_of_days(days); }
std::string clock_text(double seconds) { return testenv::clock_text_of_seconds(seconds); }

// The constants of a column: the values the client read, then those the
// host read, each once, as host constants.
std::vector<std::string> constants_of(const host_column& c, int index, const std::vector<hv::row>& client,
                                      const host_table& host) {
    std::vector<std::string> out;
    const auto add = [&](const std::string& k) {
        if (!k.empty() && std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    };
    const hv::kind what = hv::columns()[static_cast<size_t>(index)].what;
    for (const hv::row& r : client) {
        const hv::value& v = r[static_cast<size_t>(index)];
        if (!v) continue;
        switch (what) {
            case hv::kind::date: {
                const std::string d = host_date(*v);
                if (!d.empty()) add(text_constant(d) + "d");
                break;
            }
            case hv::kind::timestamp: {
                const std::string d = host_date(*v);
                if (!d.empty() && v->size() > 11) add(text_constant(d + ":" + v->substr(11)) + "dt");
                break;
            }
            case hv::kind::binary: {
                std::string bytes;
                for (size_t i = 0; i + 1 < v->size(); i += 2) bytes += static_cast<char>(std::stoi(v->substr(i, 2), nullptr, 16));
                add(text_constant(bytes));
                break;
            }
            case hv::kind::text: add(text_constant(*v)); break;
            default: add(*v); break;
        }
    }
    for (const std::vector<host_value>& r : host.rows) {
        const host_value& v = r[static_cast<size_t>(index)];
        if (v.missing) continue;
        if (!c.numeric) {
            add(text_constant(v.text));
        } else if (c.format_class == 1) {
            add(text_constant(host_date(iso_date(v.number))) + "d");
        } else if (c.format_class == 3) {
            const double day = std::floor(v.number / 86400.0);
            add(text_constant(host_date(iso_date(day)) + ":" + clock_text(v.number - day * 86400.0)) + "dt");
        } else {
            add(number_text(v.number));
        }
    }
    return out;
}

// ---- the comparisons ----------------------------------------------------------

enum class op { equal, less, in_list, between, missing };

std::vector<std::string> expressions(op o, const std::string& column, const std::vector<std::string>& k) {
    std::vector<std::string> out;
    if (o == op::missing) return {column + " is missing", column + " is not missing", column + " = .", column + " ^= ."};
    for (size_t i = 0; i < k.size(); ++i) {
        const std::string& next = k[(i + 1) % k.size()];
        switch (o) {
            case op::equal: out.push_back(column + " = " + k[i]), out.push_back(column + " ^= " + k[i]); break;
            case op::less: out.push_back(column + " < " + k[i]), out.push_back("not (" + column + " < " + k[i] + ")"); break;
            case op::in_list: out.push_back(column + " in (" + k[i] + ", " + next + ")"); break;
            case op::between: out.push_back(column + " between " + k[i] + " and " + next); break;
            case op::missing: break;
        }
    }
    return out;
}

// Every operator over one source's copy of the fixture. Under the
// sanitizers SQLite and psqlODBC ANSI only: the runs are long there.
void run_oracle(testenv::source kind, const char* table) {
#if defined(__SANITIZE_ADDRESS__)
    if (kind != testenv::source::sqlite && kind != testenv::source::pg_ansi) GTEST_SKIP() << "not under the sanitizers";
#endif
    testenv::for_each_source({kind}, [&](const dsn_info& d) {
        std::string error;
        ASSERT_TRUE(hv::write_fixture(d, table, &error)) << error;
        std::vector<hv::row> client;
        ASSERT_TRUE(hv::client_rows(d, table, &client, &error)) << error;
        ASSERT_EQ(client.size(), hv::intended_rows().size());

        readroad::library_session session;
        // MariaDB's connector fails a fetch that must cut a long UTF-8 text
        // (the README): there the host holds every text whole.
        ASSERT_EQ(session.connect(d, kind == testenv::source::mariadb ? "MAX_TEXT=32767" : ""), 0);
        host_table host;
        const selection every = select_rows(session, table, "", 0, &host);
        ASSERT_EQ(every.status, 0);
        ASSERT_EQ(host.columns.size(), hv::columns().size());
        ASSERT_EQ(every.ids.size(), client.size());

        int passed_down = 0;
        for (op o : {op::equal, op::less, op::in_list, op::between, op::missing}) {
            int cases = 0, down_here = 0;
            for (size_t c = 1; c < host.columns.size(); ++c) {
                const host_column& column = host.columns[c];
                for (const std::string& where :
                     expressions(o, column.name, constants_of(column, static_cast<int>(c), client, host))) {
                    SCOPED_TRACE(where.size() > 300 ? where.substr(0, 300) + "…" : where);
                    const selection by_host =
                        select_rows(session, table, where, READREQ_WHERE_HOST_ONLY, nullptr, column.name);
                    // A constant the host cannot read (a date before its
                    // calendar) is refused alike both ways.
                    const selection down = select_rows(session, table, where, 0, nullptr, column.name);
                    ASSERT_EQ(down.status, by_host.status);
                    if (by_host.status != 0) {
                        EXPECT_EQ(by_host.status, DV_WHERE_INVALID);
                        continue;
                    }
                    EXPECT_FALSE(by_host.passed_down);
                    EXPECT_EQ(down.ids, by_host.ids);
                    ++cases;
                    down_here += down.passed_down ? 1 : 0;
                    if (std::getenv("WHERE_ORACLE_SHOW") && down.passed_down) std::printf("  down: %.120s\n", where.c_str());
                }
            }
            std::printf("[%s] operator %d: %d comparisons, %d passed down\n", d.name.c_str(), static_cast<int>(o),
                        cases, down_here);
            EXPECT_GT(cases, 0);
            passed_down += down_here;
        }
        // Comparisons that the data source makes as the host does go down.
        EXPECT_GT(passed_down, 0);
        session.disconnect();
        hv::client_drop(d, table);
    });
}

std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The fixture's texts that hold a backslash, compared with its text column
// and with a CHAR copy of it (a fixed wide column on MariaDB and through the
// Unicode psqlODBC, whose texts the driver's own literal writer writes):
// what goes down selects the host's rows, and the SQL sent, run by the
// client, returns those rows (and the rows whose text is NULL, which the
// host's own test leaves out); zor delete of them deletes exactly the
// host's rows, and a guard table stays.
void run_backslashes(testenv::source kind, const char* table) {
    testenv::for_each_source({kind}, [&](const dsn_info& d) {
        std::string error;
        ASSERT_TRUE(hv::write_fixture(d, table, &error)) << error;
        const bool maria = kind == testenv::source::mariadb;
        // The table a fixture text would drop; both psqlODBC tests reach one
        // server, so the ANSI one keeps it there.
        const bool guarded = kind != testenv::source::pg_unicode;
        const std::string guard = maria ? "`hv_guard`" : "\"hv_guard\"";
        if (guarded) {
            ASSERT_TRUE(hv::client_script(d,
                                          "DROP TABLE IF EXISTS " + guard + ";\nCREATE TABLE " + guard +
                                              " (id INTEGER);\nINSERT INTO " + guard + " VALUES (1);\n",
                                          &error))
                << error;
        }
        const std::string q = maria ? "`" + std::string(table) + "`" : "\"" + std::string(table) + "\"";
        ASSERT_TRUE(hv::client_script(d,
                                      "ALTER TABLE " + q + " ADD COLUMN c CHAR(40);\nUPDATE " + q + " SET c = t WHERE " +
                                          (maria ? "CHAR_LENGTH" : "length") + "(t) <= 40;\n",
                                      &error))
            << error;
        std::vector<hv::row> client;
        ASSERT_TRUE(hv::client_rows(d, table, &client, &error)) << error;
        const size_t t = 4;
        ASSERT_STREQ(hv::columns()[t].name, "t");
        // The rows a comparison's NULL check adds, by column: NULL or blank.
        std::set<long> remaining;
        std::map<std::string, std::set<long>> null_text;
        for (const hv::row& r : client) {
            remaining.insert(std::stol(*r[0]));
            if (!r[t] || r[t]->find_first_not_of(' ') == std::string::npos) null_text["t"].insert(std::stol(*r[0]));
        }
        std::vector<hv::value> null_c;
        ASSERT_TRUE(hv::client_first_column(d, "SELECT id FROM " + q + " WHERE c IS NULL OR c = '';\n", &null_c, &error))
            << error;
        for (const hv::value& id : null_c) null_text["c"].insert(std::stol(*id));
        const std::string options = readroad::libname_options(d, maria ? "MAX_TEXT=32767" : "");
        readroad::library_session session;
        ASSERT_EQ(session.connect_options(options), 0);
        int passed_down = 0;
        std::vector<std::pair<std::string, std::set<long>>> deletes;
        for (const hv::row& r : client) {
            if (!r[t] || r[t]->find('\\') == std::string::npos) continue;
            for (const char* column : {"t", "c"}) {
                const std::string where = column + (" = " + text_constant(*r[t]));
                SCOPED_TRACE(where);
                const selection by_host = select_rows(session, table, where, READREQ_WHERE_HOST_ONLY, nullptr, column);
                ASSERT_EQ(by_host.status, 0);
                EXPECT_EQ(by_host.ids, (std::set<long>{std::stol(*r[0])}));
                const selection down = select_rows(session, table, where, 0, nullptr, column);
                ASSERT_EQ(down.status, 0);
                EXPECT_EQ(down.ids, by_host.ids) << down.statement;
                if (down.passed_down) {
                    ++passed_down;
                    std::vector<hv::value> ids;
                    ASSERT_TRUE(hv::client_first_column(d, down.statement + ";\n", &ids, &error)) << error;
                    std::set<long> by_client;
                    for (const hv::value& id : ids)
                        if (id && !null_text[column].count(std::stol(*id))) by_client.insert(std::stol(*id));
                    EXPECT_EQ(by_client, by_host.ids) << down.statement;
                }
                if (*column == 'c') deletes.emplace_back(where, by_host.ids);
            }
        }
        session.disconnect();
        // MariaDB's connector describes CHAR as a fixed wide column, whose
        // texts go to the driver's writer: there they go down.
        if (maria) {
            EXPECT_GT(passed_down, 0);
        }
        // One delete of them all: each comparison goes down as one side of the OR.
        std::string every;
        size_t deleted = 0;
        for (const auto& [where, ids] : deletes) {
            every += (every.empty() ? "" : " or ") + where;
            deleted += ids.size();
            for (long id : ids) remaining.erase(id);
        }
        const zor_test::run_result del =
            zor_test::run_zor("delete " + shell_quoted(options) + " " + table + " --where " + shell_quoted(every));
        EXPECT_EQ(del.exit_code, 0) << del.output;
        // The last line counts the rows (warnings of the rows read stand before it).
        const std::string count = std::to_string(deleted) + (deleted == 1 ? " row" : " rows") + " deleted\n";
        EXPECT_TRUE(del.output.ends_with("\n" + count) || del.output == count) << every << "\n" << del.output;
        std::vector<hv::row> after;
        ASSERT_TRUE(hv::client_rows(d, table, &after, &error)) << error;
        std::set<long> left;
        for (const hv::row& a : after) left.insert(std::stol(*a[0]));
        EXPECT_EQ(left, remaining);
        if (guarded) {
            std::vector<hv::value> guard_rows;
            EXPECT_TRUE(hv::client_first_column(d, "SELECT id FROM " + guard + ";\n", &guard_rows, &error)) << error;
            EXPECT_EQ(guard_rows.size(), 1u);
            hv::client_script(d, "DROP TABLE IF EXISTS " + guard + ";\n", &error);
        }
        hv::client_drop(d, table);
    });
}

TEST(WhereOracle, SqliteSelectsTheHostsRows) { run_oracle(testenv::source::sqlite, "wo_sqlite"); }
TEST(WhereOracle, PostgresqlAnsiSelectsTheHostsRows) { run_oracle(testenv::source::pg_ansi, "wo_pg"); }
TEST(WhereOracle, PostgresqlUnicodeSelectsTheHostsRows) { run_oracle(testenv::source::pg_unicode, "wo_pgw"); }
TEST(WhereOracle, MariadbSelectsTheHostsRows) { run_oracle(testenv::source::mariadb, "wo_maria"); }

TEST(WhereBackslashes, SqliteDeletesExactlyTheHostsRows) { run_backslashes(testenv::source::sqlite, "wb_sqlite"); }
TEST(WhereBackslashes, PostgresqlAnsiDeletesExactlyTheHostsRows) { run_backslashes(testenv::source::pg_ansi, "wb_pg"); }
TEST(WhereBackslashes, PostgresqlUnicodeDeletesExactlyTheHostsRows) {
    run_backslashes(testenv::source::pg_unicode, "wb_pgw");
}
TEST(WhereBackslashes, MariadbDeletesExactlyTheHostsRows) { run_backslashes(testenv::source::mariadb, "wb_maria"); }

// A session whose sql_mode takes backslashes as themselves gets the text as
// it is, and one that reads escapes again gets it doubled: the driver asks
// again after each statement passed through.
TEST(WhereBackslashes, MariadbFollowsTheSessionsSqlModeAfterAStatementPassedThrough) {
    KST_REQUIRE_DSN(d, testenv::source::mariadb);
    std::string error;
    ASSERT_TRUE(hv::client_script(d,
                                  "DROP TABLE IF EXISTS wb_mode;\nCREATE TABLE wb_mode (id INTEGER PRIMARY KEY, c "
                                  "CHAR(20));\nINSERT INTO wb_mode VALUES (1, 'x\\\\y'), (2, 'xy'), (3, 'x\\\\');\n",
                                  &error))
        << error;
    readroad::library_session session;
    ASSERT_EQ(session.connect(d), 0);
    const auto pass = [&](const std::string& statement) {
        return session.ops()->pass_through(session.vector(), session.library(), statement.data(),
                                           static_cast<int32_t>(statement.size()));
    };
    struct step {
        const char* mode;
        const char* literal;  // as the statement must hold it
    } steps[] = {
        {"SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", "'x\\y'"},
        {"SET sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')", "'x\\\\y'"},
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.mode);
        ASSERT_EQ(pass(st.mode), 0);
        const selection down = select_rows(session, "wb_mode", "c = 'x\\y'", 0, nullptr, "c");
        ASSERT_EQ(down.status, 0);
        EXPECT_EQ(down.ids, (std::set<long>{1}));
        EXPECT_NE(down.statement.find(st.literal), std::string::npos) << down.statement;
    }
    session.disconnect();
    hv::client_script(d, "DROP TABLE IF EXISTS wb_mode;\n", &error);
}

// A condition passed down that the data source refuses at execute fails the
// read with the data source's own message, the condition named beside it.
TEST(WhereRefused, AReadTheSourceRefusesNamesTheConditionPassedDown) {
    KST_REQUIRE_DSN(d, testenv::source::pg_ansi);
    std::string error;
    ASSERT_TRUE(hv::client_script(d,
                                  "DROP VIEW IF EXISTS wr_view;\nDROP TABLE IF EXISTS wr_base;\nCREATE TABLE wr_base "
                                  "(id INTEGER);\nINSERT INTO wr_base VALUES (1), (2), (3);\nCREATE VIEW wr_view AS "
                                  "SELECT id, 6 / (id - 2) AS x FROM wr_base;\n",
                                  &error))
        << error;
    const zor_test::run_result r = zor_test::run_zor("read " + shell_quoted(readroad::libname_options(d, "")) +
                                                     " wr_view --where 'x = 5'");
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("division by zero"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("the condition passed down: x = 5"), std::string::npos) << r.output;
    hv::client_script(d, "DROP VIEW IF EXISTS wr_view;\nDROP TABLE IF EXISTS wr_base;\n", &error);
}

}  // namespace
