// Seeded WHERE expressions over the value matrix's values, on every real
// source: the rows a read selects with the expression passed down are the
// rows the host selects when it tests every row itself, and a read the host
// can make never fails at the data source. The table is one column per
// kind of value the host tells apart, from the source's own type list,
// with every value the matrix derives for it (one row each) and seeded rows
// that mix them, written and read back by the source's own client.
// KESTRION_WHERE_SEED and KESTRION_WHERE_COUNT choose another run; a
// failure names its seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "records/stmt_state.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/matrix/case_derivation.h"
#include "tests/matrix/client_dialect.h"
#include "tests/matrix/engine_reads.h"
#include "tests/matrix/matrix_fixture.h"
#include "tests/matrix/where_expressions.h"
#include "tests/support/host_constants.h"
#include "tests/support/hostile_names.h"
#include "tests/support/hostile_values.h"

namespace {

using namespace matrix;
using testenv::dsn_info;
using testenv::source;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int DEFAULT_COUNT = 60;
constexpr int MIXED_ROWS = 80;
constexpr int CHAINS = 2;
// Each delete runs zor, which starts slowly under the sanitizers: every
// third expression takes that road there.
constexpr size_t DELETE_EVERY = 3;
#else
constexpr int DEFAULT_COUNT = 300;
constexpr int MIXED_ROWS = 320;
constexpr int CHAINS = 6;
constexpr size_t DELETE_EVERY = 1;
#endif
// Chains of this many conditions, about as many as the host takes.
constexpr size_t SHORTEST_CHAIN = 100, LONGEST_CHAIN = 1000;
// Copies of the table made at once for the delete road.
constexpr size_t COPIES_AT_ONCE = 60;

// A column the table wants: its name, the ODBC types and type names it is
// taken from (first found), the size and scale it is declared with, and
// what of the derived declarations it takes.
struct wanted_column {
    const char* name;
    std::vector<int16_t> types;
    std::vector<const char*> type_names;  // preferred, in order
    int64_t size;                         // 0: as the type list says
    int16_t scale;
    const char* declared;                 // the derived declaration ends so ("" the bare type)
    column_form form;
};

const std::vector<wanted_column>& wanted() {
    static const std::vector<wanted_column> w = {
        {"i", {4}, {"int4", "int", "integer"}, 0, 0, "", column_form::number},
        {"si", {5}, {"int2", "smallint"}, 0, 0, "", column_form::number},
        {"bi", {-5}, {"int8", "bigint"}, 0, 0, "", column_form::number},
        {"n", {2, 3}, {"numeric", "decimal"}, 12, 4, ",4)", column_form::number},
        {"d", {8, 6}, {"float8", "double"}, 0, 0, "", column_form::number},
        {"r", {7}, {"float4", "float", "real"}, 0, 0, "", column_form::number},
        {"bo", {-7}, {"bool", "bit", "boolean"}, 0, 0, "", column_form::boolean},
        {"vc", {12, -9}, {"varchar"}, 40, 0, "(40)", column_form::text},
        {"tx", {-1, -10}, {"text", "longtext"}, 0, 0, "", column_form::text},
        {"ch", {1, -8}, {"bpchar", "char"}, 8, 0, "(8)", column_form::text},
        {"dt", {91, 9}, {"date"}, 0, 0, "", column_form::date},
        {"ts", {93, 11}, {"timestamp", "datetime"}, 0, 0, "", column_form::datetime},
        {"tm", {92, 10}, {"time"}, 0, 0, "", column_form::time},
    };
    return w;
}

// Values beside the matrix's: those at which the host and a source were
// seen to compute apart (case and accents, a text of one blank, a negative
// square root, a fraction of an integer's MOD, the first of a year, a date
// before the host's calendar, MariaDB's part-zero date).
std::vector<const char*> extra_values(kind what, dbms which) {
    switch (what) {
        case kind::text: return {"abc", "ABC", "r\u00e9sum\u00e9", "R\u00c9SUM\u00c9", "\u00e9", "ab", "abc ", "b b", "x\\y"};
        case kind::integer: return {"5", "-4", "3", "2"};
        case kind::exact:
        case kind::floating: return {"5.5", "-4", "3", "0.1", "0.3"};
        case kind::date:
            if (which == dbms::mariadb) return {"1970-06-01", "2020-01-15", "2020-00-15"};
            return {"1970-06-01", "2020-01-15"};
        case kind::datetime: return {"1970-06-01 00:00:00", "2021-06-30 12:59:30"};
        case kind::time: return {"12:59:30"};
        default: return {};
    }
}

// The cases the generator's first runs found, each kept as it was seen.
const std::vector<const char*> k_seen_cases = {
    "vc ^= 'abc'", "vc not in ('resume')", "ch ^= 'abc'", "upcase(tx) = '\u00e9'", "lowcase(vc) = 'abc'",
    "length(tx) = 2", "index(vc, '\u00e9') < 2", "substr(tx, 0, 2) ^= 'a'", "index(tx, '') = 0", "length(vc) > 0",
    "length(tx) < 4", "tranwrd(tx, 'a', 'b ') = 'b b'", "mod(i, 0) <= 1.5", "sqrt(i) < 1", "sqrt(d) < 1",
    "log(d) < 1", "mod(n, 7) = 5.5", "mod(i, 2.5) = 1", "year(ts) ^= 1970", "month(ts) ^= 6", "month(dt) ^= 12",
    "year(dt) = 2020", "minute(ts) ^= 59", "hour(dt) = 0", "hour(tm) < 1", "sign(d) ^= 1", "n * 3 > 0.3",
    "i * 0.1 > 0.3", "dt < '01JAN2000'd", "not (dt >= '01JAN2000'd)", "i + 1 > 0", "abs(i) > 0", "-i < 0",
    "si + 1 > 0", "bi - 1 < 0", "d * 1e10 > 0", "d + 1e300 > 0", "abs(bo) = 1", "ceil(bo) = 1", "sign(bo) = 1",
    "sqrt(bo) = 1", "substr(vc, 1.5, 2) = 'a'", "substr(tx, 1, -1) = 'a'", "datepart(ts) <= '01JAN2021'd",
    "timepart(ts) >= '12:00:00't", "sin(d) > 0", "atan2(d, -1) >= -1", "ts = '31DEC9999:23:59:59'dt",
    "ts between '01JAN9999:00:00:00'dt and '31DEC20000:00:00:00'dt", "n = 0.1", "d = 0.1", "n in (0.3, 5.5)",
    "r = 0.1", "compress(vc, 'é') = 'rsum'", "repeat(vc, 1) = 'abab'", "strip(ch) = 'a'", "d ^= 0.1",
    "repeat(tx, 2) in ('b b', 'abc')", "second(tm) ^= 1", "second(ts) ^= 12", "dt not between '01JAN1960'd and '15JAN2020'd",
    "ts in ('31DEC9999:23:59:59.999969'dt, '04MAR2021:10:11:12.123000'dt)", "ts <= '31DEC9999:23:59:59.999969'dt",
    "n - 0.1 < 0.2", "n + 0.2 >= 0.5",
};

struct table_column_plan {
    wanted_column want;
    std::string declaration;
    kind what;
    std::vector<candidate_value> values;
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The columns, from the source's type list through the matrix's derivation.
std::vector<table_column_plan> plan_columns(const source_report& report, dbms which) {
    std::vector<table_column_plan> out;
    for (const wanted_column& w : wanted()) {
        const type_info* found = nullptr;
        for (const char* name : w.type_names)
            for (const type_info& t : report.types)
                if (!found && lower(t.name) == name &&
                    std::find(w.types.begin(), w.types.end(), t.data_type) != w.types.end())
                    found = &t;
        for (const type_info& t : report.types)
            if (!found && std::find(w.types.begin(), w.types.end(), t.data_type) != w.types.end()) found = &t;
        type_info t;
        if (found) t = *found;
        // psqlODBC lists only timestamptz as a datetime type.
        if (which == dbms::postgresql && w.form == column_form::datetime) t = {"timestamp", 93, 26, "", false, 6};
        if (t.name.empty()) continue;
        if (w.size > 0) t.column_size = w.size;
        if (w.scale > 0) t.maximum_scale = w.scale;
        source_report one;
        one.types = {t};
        for (candidate_column& c : derive_columns(one, which)) {
            const std::string& decl = c.declaration;
            const bool bare = decl.find('(') == std::string::npos;
            const bool takes = *w.declared ? decl.size() >= std::strlen(w.declared) &&
                                                 decl.compare(decl.size() - std::strlen(w.declared),
                                                              std::string::npos, w.declared) == 0
                                           : bare;
            if (!takes) continue;
            for (const char* v : extra_values(c.what, which)) c.values.push_back({v, v});
            out.push_back({w, decl, c.what, std::move(c.values)});
            break;
        }
    }
    return out;
}

// ---- reads through the engine ------------------------------------------------

// The host's values of every row: by id, each column's number or text
// (nullopt: missing).
struct host_row {
    std::vector<std::optional<double>> numbers;
    std::vector<std::optional<std::string>> texts;
};

bool read_host_rows(readroad::library_session& s, const std::string& table, const std::vector<std::string>& names,
                    std::map<long, host_row>* out, std::string* error) {
    read_request request{};
    request.table = table.data();
    request.table_length = static_cast<int32_t>(table.size());
    table_cursor* cursor = nullptr;
    const int32_t rc = s.ops()->open_table(s.vector(), s.library(), &request, &cursor);
    if (rc != 0) return *error = "open of " + table + ": " + std::to_string(rc), false;
    const table_desc* t = cursor->ctx->table;
    std::vector<int32_t> at(names.size(), -1);
    int32_t key = -1;
    for (int32_t k = 0; k < cursor->column_count; ++k) {
        const table_column& c = t->columns[cursor->columns[k]];
        const std::string name = lower(std::string(c.name, static_cast<size_t>(c.name_length)));
        if (name == "id") key = k;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) at[i] = k;
    }
    for (int32_t r; (r = s.ops()->next_row(s.vector(), cursor)) != X_WEOF;) {
        if (r < 0) break;
        const auto value = [&](int32_t k, double* number, std::string* text) {
            const table_column& c = t->columns[cursor->columns[k]];
            const auto* p = static_cast<const unsigned char*>(cursor->current_row) + c.value_offset;
            if (c.host_kind == HOST_KIND_NUMERIC) {
                std::memcpy(number, p, sizeof *number);
                return std::isfinite(*number);
            }
            if (c.host_kind == HOST_KIND_VARYING) {
                const char* v = nullptr;
                int32_t length = 0;
                std::memcpy(&v, p, sizeof v);
                std::memcpy(&length, p + 8, sizeof length);
                text->assign(v && length > 0 ? std::string(v, static_cast<size_t>(length)) : std::string());
            } else {
                text->assign(reinterpret_cast<const char*>(p), static_cast<size_t>(c.value_length));
            }
            while (!text->empty() && text->back() == ' ') text->pop_back();
            return !text->empty();
        };
        double id = 0;
        std::string ignored;
        if (key < 0 || !value(key, &id, &ignored)) continue;
        host_row row;
        for (size_t i = 0; i < names.size(); ++i) {
            double number = 0;
            std::string text;
            const bool present = at[i] >= 0 && value(at[i], &number, &text);
            const bool numeric = at[i] >= 0 && t->columns[cursor->columns[at[i]]].host_kind == HOST_KIND_NUMERIC;
            row.numbers.push_back(present && numeric ? std::optional<double>(number) : std::nullopt);
            row.texts.push_back(present && !numeric ? std::optional<std::string>(text) : std::nullopt);
        }
        (*out)[std::lround(id)] = std::move(row);
    }
    s.ops()->close_table(s.vector(), cursor);
    return true;
}

// ---- constants of the host ------------------------------------------------------

std::string datetime_constant(double seconds) {
    const double day = std::floor(seconds / 86400.0);
    const std::string date = testenv::host_date_text(testenv::iso_date_of_days(day));
    if (date.empty()) return {};
    return testenv::host_text_constant(date + ":" + testenv::clock_text_of_seconds(seconds - day * 86400.0)) + "dt";
}

// The column's host constants: every distinct value the host read.
std::vector<std::string> constants_of(column_form form, size_t index, const std::map<long, host_row>& rows) {
    std::set<std::string> seen;
    std::vector<std::string> out;
    const auto add = [&](const std::string& k) {
        if (!k.empty() && seen.insert(k).second) out.push_back(k);
    };
    for (const auto& [id, row] : rows) {
        if (form == column_form::text) {
            const std::optional<std::string>& v = row.texts[index];
            if (!v || v->size() > 1100) continue;
            add(testenv::host_text_constant(*v));
            continue;
        }
        const std::optional<double>& v = row.numbers[index];
        if (!v) continue;
        switch (form) {
            case column_form::date: {
                const std::string d = testenv::host_date_text(testenv::iso_date_of_days(*v));
                if (!d.empty()) add(testenv::host_text_constant(d) + "d");
                break;
            }
            case column_form::datetime: add(datetime_constant(*v)); break;
            case column_form::time:
                if (*v >= 0 && *v < 86400) add(testenv::host_text_constant(testenv::clock_text_of_seconds(*v)) + "t");
                break;
            default: add(testenv::host_number_text(*v)); break;
        }
    }
    return out;
}

// ---- the table --------------------------------------------------------------------

struct generated_table {
    std::string name;
    std::vector<table_column_plan> columns;
    std::vector<column_definition> definitions;
    std::map<long, std::vector<std::optional<std::string>>> client;  // by id, as the client reads them
};

bool make_table(const dsn_info& d, uint64_t seed, generated_table* out, std::string* error) {
    const dbms which = dbms_of(d);
    source_report report;
    if (!read_type_list(d, &report, error)) return false;
    out->columns = plan_columns(report, which);
    out->name = "wg" + source_tag(d);
    const std::string values = out->name + "_v";
    std::vector<column_definition> definitions;
    std::vector<row_insert> inserts;
    std::map<long, size_t> column_of_id;
    long id = 0;
    for (size_t k = 0; k < out->columns.size(); ++k) {
        const table_column_plan& c = out->columns[k];
        definitions.push_back({c.want.name, c.declaration});
        for (const candidate_value& v : c.values) {
            // PostgreSQL and SQLite compare a stored text as it is, with its
            // trailing blanks, where the host pads the shorter text (the
            // README says so): such texts are no case here.
            if (which != dbms::mariadb && c.what == kind::text && !v.null && v.value.ends_with(' ')) continue;
            const std::optional<std::string> lit = v.null ? std::optional<std::string>("NULL") : literal(which, v.written_as.value_or(c.what), v.value);
            if (!lit) continue;
            inserts.push_back({++id, c.want.name, *lit});
            column_of_id[id] = k;
        }
    }
    if (!testenv::hostile::client_script(d, tolerant_create(which, values, definitions) +
                                                tolerant_inserts(which, values, inserts), error))
        return false;
    table_reading back;
    if (!read_table(d, values, true, &back, error)) return false;
    // The values each column took, but those whose read the host refuses
    // (the value matrix's model of its limits): no read could select them.
    std::vector<std::vector<long>> taken(out->columns.size());
    std::vector<long> refused;
    for (const auto& [row_id, row] : back.rows) {
        const auto it = column_of_id.find(row_id);
        if (it == column_of_id.end()) continue;
        const table_column_plan& c = out->columns[it->second];
        const int at = back.column_index(c.want.name);
        if (at < 0) continue;
        const column_facts facts = facts_of(which, back.types[static_cast<size_t>(at)], back.described[static_cast<size_t>(at)]);
        if (host_reads(facts, read_value(facts.what, row[static_cast<size_t>(at)])).v == verdict::refused) {
            refused.push_back(row_id);
            continue;
        }
        taken[it->second].push_back(row_id);
    }
    // The values one row each, then rows that mix them.
    out->definitions = definitions;
    std::string script = copy_of_rows(which, out->name, values, definitions, refused, false);
    std::mt19937_64 random(seed);
    const std::string q = quoted_name(which, values);
    for (int r = 0; r < MIXED_ROWS; ++r) {
        std::string names = "id", row = std::to_string(100000 + r);
        for (size_t k = 0; k < out->columns.size(); ++k) {
            if (taken[k].empty() || random() % 8 == 0) continue;
            const std::string column = quoted_name(which, out->columns[k].want.name);
            names += ", " + column;
            row += ", (SELECT " + column + " FROM " + q + " WHERE id = " +
                   std::to_string(taken[k][random() % taken[k].size()]) + ")";
        }
        script += "INSERT INTO " + quoted_name(which, out->name) + " (" + names + ") VALUES (" + row + ");\n";
    }
    script += drop_table(which, values);
    if (!testenv::hostile::client_script(d, script, error)) return false;
    table_reading main;
    if (!read_table(d, out->name, false, &main, error)) return false;
    for (auto& [row_id, row] : main.rows) out->client[row_id] = row;
    return true;
}

std::string shown_row(const generated_table& t, const std::vector<std::string>& names, long id) {
    std::string out = std::to_string(id) + ":";
    const auto it = t.client.find(id);
    if (it == t.client.end()) return out + " ?";
    for (size_t k = 0; k < names.size() && k + 1 < it->second.size(); ++k) {
        const std::optional<std::string>& v = it->second[k + 1];
        if (!v) continue;
        out += " " + names[k] + "=" + (v->size() > 40 ? v->substr(0, 40) + "…" : *v);
    }
    return out;
}

// ---- the delete road ---------------------------------------------------------------

// An expression the host reads, and the rows its read selects.
struct selected_case {
    std::string where;
    std::set<long> ids;
};

std::string shortened(const std::string& where) {
    return where.size() > 300 ? where.substr(0, 300) + "… (" + std::to_string(where.size()) + " bytes)" : where;
}

// zor delete of each expression, each on a fresh copy of the table: the
// rows it removes, as the client counts them, are the rows the read
// selects, and its count says so. The copies are made once and filled
// again for each round of expressions, all in one transaction (no DDL:
// MariaDB's is slow and ends transactions).
void delete_road(const dsn_info& d, const generated_table& t, const std::vector<std::string>& names,
                 const std::vector<selected_case>& cases, uint64_t seed) {
    const dbms which = dbms_of(d);
    const std::string options = readroad::libname_options(d, which == dbms::mariadb ? "MAX_TEXT=32767" : "");
    std::set<long> every;
    for (const auto& [id, row] : t.client) every.insert(id);
    constexpr long ID_SPAN = 1000000;  // ids of one copy, in the client's one list of them all
    const size_t copies = std::min(cases.size(), COPIES_AT_ONCE);
    const auto copy = [&](size_t k) { return t.name + "_d" + std::to_string(k); };
    std::string made, refill, remaining, drops;
    for (size_t k = 0; k < copies; ++k) {
        const std::string q = quoted_name(which, copy(k));
        made += copy_of_rows(which, copy(k), t.name, t.definitions, {}, false);
        refill += "DELETE FROM " + q + ";\nINSERT INTO " + q + " SELECT * FROM " + quoted_name(which, t.name) + ";\n";
        remaining += std::string(k > 0 ? " UNION ALL " : "") + "SELECT id + " + std::to_string(k * ID_SPAN) + " FROM " + q;
        drops += drop_table(which, copy(k));
    }
    std::string error;
    ASSERT_TRUE(testenv::hostile::client_script(d, made, &error)) << error;
    int failures = 0;
    for (size_t from = 0; from < cases.size(); from += copies) {
        const size_t to = std::min(cases.size(), from + copies);
        if (from > 0) {
            ASSERT_TRUE(testenv::hostile::client_script(d, "BEGIN;\n" + refill + "COMMIT;\n", &error)) << error;
        }
        std::vector<hostile::run_result> runs;
        for (size_t i = from; i < to; ++i)
            runs.push_back(hostile::zor({"delete", options, copy(i - from), "--where", cases[i].where}));
        std::vector<testenv::hostile::value> left_ids;
        ASSERT_TRUE(testenv::hostile::client_first_column(d, remaining, &left_ids, &error)) << error;
        std::vector<std::set<long>> left(copies);
        for (const testenv::hostile::value& v : left_ids) {
            const long id = v ? std::stol(*v) : -1;
            if (id >= 0 && static_cast<size_t>(id / ID_SPAN) < copies) left[static_cast<size_t>(id / ID_SPAN)].insert(id % ID_SPAN);
        }
        for (size_t i = from; i < to; ++i) {
            std::set<long> deleted;
            for (long id : every)
                if (!left[i - from].count(id)) deleted.insert(id);
            const hostile::run_result& r = runs[i - from];
            const size_t n = cases[i].ids.size();
            const std::string count = std::to_string(n) + (n == 1 ? " row" : " rows") + " deleted\n";
            const bool counted = r.out == count || r.out.ends_with("\n" + count);
            if (r.exit_code == 0 && counted && deleted == cases[i].ids) continue;
            if (++failures > 12) continue;
            std::string rows;
            int shown = 0;
            for (long id : deleted)
                if (!cases[i].ids.count(id) && ++shown <= 8) rows += "\n  deleted, not read: " + shown_row(t, names, id);
            for (long id : cases[i].ids)
                if (!deleted.count(id) && ++shown <= 16) rows += "\n  read, not deleted: " + shown_row(t, names, id);
            ADD_FAILURE() << d.name << ", seed " << seed << ", delete " << i << ": " << shortened(cases[i].where)
                          << "\n  zor delete exits " << r.exit_code << ": " << r.out << r.err.substr(0, 400) << "  "
                          << deleted.size() << " rows deleted / " << n << " read" << rows;
        }
    }
    testenv::hostile::client_script(d, drops, &error);
    std::printf("[%s] seed %llu: %zu deletes on copies, %d differ\n", d.name.c_str(),
                static_cast<unsigned long long>(seed), cases.size(), failures);
}

uint64_t setting(const char* name, uint64_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : otherwise;
}

void run_generator(source kind) {
    KST_REQUIRE_DSN(d, kind);
    const uint64_t seed = setting("KESTRION_WHERE_SEED", 4500 + static_cast<uint64_t>(kind));
    const int count = static_cast<int>(setting("KESTRION_WHERE_COUNT", DEFAULT_COUNT));
    std::string error;
    generated_table table;
    ASSERT_TRUE(make_table(d, seed, &table, &error)) << error;
    ASSERT_FALSE(table.columns.empty());

    readroad::library_session session;
    // MariaDB's connector fails a fetch that must cut a long UTF-8 text:
    // there the host holds every text whole.
    ASSERT_EQ(session.connect(d, kind == source::mariadb ? "MAX_TEXT=32767" : ""), 0);
    std::vector<std::string> names;
    for (const table_column_plan& c : table.columns) names.push_back(c.want.name);
    std::map<long, host_row> host;
    ASSERT_TRUE(read_host_rows(session, table.name, names, &host, &error)) << error;
    std::vector<expression_column> columns;
    for (size_t k = 0; k < table.columns.size(); ++k) {
        const table_column_plan& c = table.columns[k];
        columns.push_back({c.want.name, c.want.form, c.what == kind::integer || c.what == kind::boolean,
                           constants_of(c.want.form, k, host)});
    }
    expression_generator generator(seed, columns);
    std::mt19937_64 lengths(seed);
    int compared = 0, passed_down = 0, failures = 0;
    std::vector<selected_case> read_cases;
    const int seen = static_cast<int>(k_seen_cases.size());
    for (int e = 0; e < seen + count + CHAINS; ++e) {
        const std::string where =
            e < seen           ? std::string(k_seen_cases[static_cast<size_t>(e)])
            : e < seen + count ? generator.condition()
                               : generator.chain(SHORTEST_CHAIN + lengths() % (LONGEST_CHAIN - SHORTEST_CHAIN + 1));
        const selection by_host = select_ids(session, table.name, where, READREQ_WHERE_HOST_ONLY);
        const selection down = select_ids(session, table.name, where, 0);
        if (by_host.status != 0) {
            // An expression the host cannot read is refused alike both ways.
            EXPECT_EQ(down.status, by_host.status) << "seed " << seed << ", expression " << e << ": " << where;
            continue;
        }
        if (compared++ % DELETE_EVERY == 0) read_cases.push_back({where, by_host.ids});
        const bool went_down = !down.statement.empty() && down.statement.find("(nothing)") == std::string::npos;
        passed_down += went_down ? 1 : 0;
        if (down.status == 0 && down.ids == by_host.ids) continue;
        if (++failures > 12) continue;
        std::string rows;
        int shown = 0;
        for (long id : by_host.ids)
            if (!down.ids.count(id) && ++shown <= 8) rows += "\n  only the host: " + shown_row(table, names, id);
        for (long id : down.ids)
            if (!by_host.ids.count(id) && ++shown <= 16) rows += "\n  only passed down: " + shown_row(table, names, id);
        ADD_FAILURE() << d.name << ", seed " << seed << ", expression " << e << ": " << shortened(where) << "\n  sent: "
                      << shortened(down.statement) << "\n  status " << down.status << " " << down.message << ", "
                      << down.ids.size() << " rows / host "
                      << by_host.ids.size() << rows;
    }
    std::printf("[%s] seed %llu: %d expressions compared, %d passed down, %d differ\n", d.name.c_str(),
                static_cast<unsigned long long>(seed), compared, passed_down, failures);
    EXPECT_GT(passed_down, 0);
    session.disconnect();
    delete_road(d, table, names, read_cases, seed);
    testenv::hostile::client_script(d, drop_table(dbms_of(d), table.name), &error);
}

TEST(WhereGenerator, SQLite) { run_generator(source::sqlite); }
TEST(WhereGenerator, PsqlodbcAnsi) { run_generator(source::pg_ansi); }
TEST(WhereGenerator, PsqlodbcUnicode) { run_generator(source::pg_unicode); }
TEST(WhereGenerator, MariaDB) { run_generator(source::mariadb); }

}  // namespace
