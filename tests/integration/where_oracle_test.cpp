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
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "records/stmt_state.h"
#include "tests/integration/read_road_fixture.h"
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

constexpr const char* MONTHS[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string text_constant(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string number_text(double v) {
    if (std::signbit(v)) return "-" + number_text(-v);
    char text[40];
    if (std::floor(v) == v && v < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", v);
        return text;
    }
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// "yyyy-mm-dd" as ddMONyyyy; empty past the years the host's constants take.
std::string host_date(const std::string& iso) {
    if (iso.size() < 10 || iso[4] != '-') return {};
    const int month = std::stoi(iso.substr(5, 2));
    if (month < 1 || month > 12) return {};
    return iso.substr(8, 2) + MONTHS[month - 1] + iso.substr(0, 4);
}

// Days since 1960-01-01 as yyyy-mm-dd.
std::string iso_date(double days) {
    const long z = std::lround(std::floor(days)) - 3653 + 719468;  // days since 0000-03-01
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char text[96];
    std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", y, m, d);
    return text;
}

std::string clock_text(double seconds) {
    const long whole = static_cast<long>(std::floor(seconds));
    const long micros = std::lround((seconds - static_cast<double>(whole)) * 1e6);
    char text[96];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%06ld", whole / 3600, whole / 60 % 60, whole % 60, micros);
    return text;
}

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

TEST(WhereOracle, SqliteSelectsTheHostsRows) { run_oracle(testenv::source::sqlite, "wo_sqlite"); }
TEST(WhereOracle, PostgresqlAnsiSelectsTheHostsRows) { run_oracle(testenv::source::pg_ansi, "wo_pg"); }
TEST(WhereOracle, PostgresqlUnicodeSelectsTheHostsRows) { run_oracle(testenv::source::pg_unicode, "wo_pgw"); }
TEST(WhereOracle, MariadbSelectsTheHostsRows) { run_oracle(testenv::source::mariadb, "wo_maria"); }

}  // namespace
