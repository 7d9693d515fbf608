// Seeded procedure signatures on PostgreSQL (both psqlODBC drivers) and
// MariaDB: random IN, OUT and INOUT parameters of every type the value
// matrix derives from the source's type list, called through the pass-
// through execute with macro variables the way `zor sql --set` calls them,
// with values from the value matrix and the hostile texts. Each procedure
// logs every input as the server sees it into a row of its table, whose
// columns are of the parameters' own types, and sets every output from a
// row the test wrote. The client (psql, the mariadb client) is the oracle:
// the logged row must equal the row the client wrote of the values the
// call was given (an empty text is NULL; a text cut to its parameter's
// length is warned of), and each output the call wrote back must equal
// what the client reads of the value it was set to, NULL apart from blank.
// A value the client refuses must fail the call. KESTRION_CALL_SEED and
// KESTRION_CALL_COUNT choose another run; a failure names the seed and the
// call.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/matrix/call_signatures.h"
#include "tests/matrix/matrix_fixture.h"
#include "tests/matrix/value_forms.h"
#include "tests/support/hostile_values.h"

namespace {

using namespace matrix;
using testenv::dsn_info;
using testenv::source;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t DEFAULT_COUNT = 250;
#else
constexpr uint64_t DEFAULT_COUNT = 1000;
#endif
constexpr size_t CALLS_PER_SIGNATURE = 25;
constexpr int32_t PARAMETER_REFUSED = static_cast<int32_t>(0x80127855u);

uint64_t setting(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// The rows of a signature's table as the client reads them, by id.
using client_rows = std::map<long, std::vector<std::optional<std::string>>>;

bool read_rows(const dsn_info& d, const std::string& table, size_t columns, client_rows* out, std::string* error) {
    table_reading back;
    if (!read_table(d, table, false, &back, error)) return false;
    std::vector<int> at;
    for (size_t i = 0; i < columns; ++i) at.push_back(back.column_index("c" + std::to_string(i + 1)));
    for (const auto& [id, values] : back.rows) {
        std::vector<std::optional<std::string>> row;
        for (const int k : at) row.push_back(k < 0 ? std::nullopt : values[static_cast<size_t>(k)]);
        (*out)[id] = std::move(row);
    }
    return true;
}

std::string shown(const std::optional<std::string>& v) {
    if (!v) return "NULL";
    return v->size() > 60 ? "'" + v->substr(0, 60) + "...' (" + std::to_string(v->size()) + " bytes)" : "'" + *v + "'";
}

// What the call did, as zor shows it.
struct call_outcome {
    int32_t rc = 0;
    std::string message;
    std::vector<std::optional<std::string>> outputs;  // the macro variables after it (nullopt: not set)
    std::vector<std::string> warnings;
};

// The output the call wrote back, compared with the client's reading of the
// value it was set to: a NULL is one blank (character) or "." (number).
// Dates psqlODBC cannot hand over (years past 9999, infinity) and MariaDB's
// zero dates: the output is NULL, with a warning.
bool beyond_the_driver(const value_of& v, bool psqlodbc) {
    if (v.special == "zero date") return true;
    if (!psqlodbc) return false;
    if (v.special == "infinity" || v.special == "-infinity") return true;
    return v.days >= days_from_civil(10000, 1, 1);
}

// What the README says the road does not do: psqlODBC hands a DATE before
// year 1 over without its era.
bool era_lost(const parameter_type& t, const std::optional<std::string>& client, bool psqlodbc) {
    return psqlodbc && t.what == kind::date && client && client->size() > 3 &&
           client->compare(client->size() - 3, 3, " BC") == 0;
}

bool output_agrees(const parameter_type& t, const std::optional<std::string>& client,
                   const std::optional<std::string>& zor, bool psqlodbc, bool warned_of, std::string* why) {
    if (!zor) return *why = "the output was not written", false;
    const bool number = is_number(t.what);
    if (!client) {
        // A boolean is a number or a text as the driver describes it.
        if (*zor == (number ? "." : " ") || (t.what == kind::boolean && *zor == " ")) return true;
        return *why = "a NULL output printed " + shown(zor), false;
    }
    if (number) {
        const value_of want = read_value(t.what, client);
        if (!want.special.empty() || want.malformed) return *zor == "." ? true : (*why = "printed " + shown(zor), false);
        double got = 0;
        const auto r = std::from_chars(zor->data(), zor->data() + zor->size(), got);
        if (r.ec == std::errc() && r.ptr == zor->data() + zor->size() && got == want.number) return true;
        return *why = "the client reads " + shown(client) + ", zor printed " + shown(zor), false;
    }
    if (t.what == kind::binary) {
        std::string hex = zor->size() >= 3 ? zor->substr(2, zor->size() - 3) : *zor;
        for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (zor->rfind("X'", 0) == 0 && hex == *client) return true;
        return *why = "the client reads " + shown(client) + ", zor printed " + shown(zor), false;
    }
    if (t.what == kind::date || t.what == kind::datetime || t.what == kind::time) {
        const value_of want = read_value(t.what, client), got = read_value(t.what, zor);
        // psqlODBC's timestamp 'infinity' is its last second, warned of.
        if (psqlodbc && t.what == kind::datetime && want.special == "infinity") {
            if (*zor == "9999-12-31 23:59:59" && warned_of) return true;
            return *why = "the client reads 'infinity', zor printed " + shown(zor) + (warned_of ? "" : " without a warning"),
                   false;
        }
        if (beyond_the_driver(want, psqlodbc)) {
            if (*zor == " " && warned_of) return true;
            return *why = "the client reads " + shown(client) + ", which the driver cannot hand over; zor printed " +
                          shown(zor) + (warned_of ? "" : " without a warning"),
                   false;
        }
        if (!got.malformed && !want.malformed && got.special == want.special && got.days == want.days &&
            got.micros == want.micros)
            return true;
        return *why = "the client reads " + shown(client) + ", zor printed " + shown(zor), false;
    }
    if (*zor == *client) return true;
    // psqlODBC hands a uuid over in capitals.
    if (t.what == kind::uuid && read_value(t.what, zor).bytes == read_value(t.what, client).bytes) return true;
    // A CHAR value's trailing blanks are padding, which the client's text
    // drops (a value of blanks reads as '', as a NULL output prints ' ').
    if (t.blank_padded) {
        std::string a = *zor, b = *client;
        while (!a.empty() && a.back() == ' ') a.pop_back();
        while (!b.empty() && b.back() == ' ') b.pop_back();
        if (a == b) return true;
    }
    return *why = "the client reads " + shown(client) + ", zor printed " + shown(zor), false;
}

// zor's number rule: the shape of a number, nothing else (NaN, Infinity).
bool rule_refuses(const signature_set& set, const generated_call& c) {
    const signature& g = set.signatures[c.signature];
    for (size_t i = 0; i < g.parameters.size(); ++i) {
        const parameter_type& t = set.types[g.parameters[i].type];
        bool cut = false;
        const std::optional<std::string> arrives =
            g.parameters[i].way == direction::out ? std::nullopt : arriving(t, c.inputs[i], &cut);
        if (!arrives || !is_number(t.what) || t.what == kind::boolean) continue;
        if (arrives->empty() || arrives->find_first_not_of("+-.0123456789eE") != std::string::npos) return true;
    }
    return false;
}

// An input the client's column of the parameter's type refuses.
bool input_refused(const signature_set& set, const generated_call& c, const client_rows& table) {
    if (rule_refuses(set, c)) return false;
    const auto expected = table.find(expected_row(c.k));
    if (expected == table.end()) return false;
    const signature& g = set.signatures[c.signature];
    for (size_t i = 0; i < g.parameters.size(); ++i) {
        if (g.parameters[i].way == direction::out) continue;
        bool cut = false;
        if (arriving(set.types[g.parameters[i].type], c.inputs[i], &cut) && !expected->second[i]) return true;
    }
    return false;
}

bool warned(const call_outcome& o, const std::string& start) {
    for (const std::string& w : o.warnings)
        if (w.rfind(start, 0) == 0) return true;
    return false;
}

void run_generator(source kind_of_source) {
    KST_REQUIRE_DSN(d, kind_of_source);
    const uint64_t seed = setting("KESTRION_CALL_SEED", 5000 + static_cast<uint64_t>(kind_of_source));
    const uint64_t count = setting("KESTRION_CALL_COUNT", DEFAULT_COUNT);
    std::printf("[%s] seed %llu, %llu calls (KESTRION_CALL_SEED, KESTRION_CALL_COUNT)\n", d.name.c_str(),
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(count));
    const dbms which = dbms_of(d);
    std::string error;
    source_report report;
    ASSERT_TRUE(read_type_list(d, &report, &error)) << error;
    std::vector<parameter_type> types = parameter_types(derive_columns(report, which), which);

    // Only the types whose columns the data source makes, and of each the
    // values its client takes.
    const std::string tag = source_tag(d);
    {
        const std::string probe = "kcg" + tag + "_types";
        ASSERT_TRUE(testenv::hostile::client_script(d, probe_script(which, probe, types), &error)) << error;
        table_reading back;
        ASSERT_TRUE(read_table(d, probe, false, &back, &error)) << error;
        std::map<long, const std::vector<std::optional<std::string>>*> by_id;
        for (const auto& [id, values] : back.rows) by_id[id] = &values;
        std::vector<parameter_type> made;
        for (size_t i = 0; i < types.size(); ++i) {
            const int at = back.column_index("c" + std::to_string(i + 1));
            if (at < 0) continue;
            parameter_type t = types[i];
            t.taken.clear();
            for (size_t j = 0; j < t.values.size(); ++j) {
                const auto row = by_id.find(probe_row(types, i, j));
                t.taken.push_back(row != by_id.end() && (*row->second)[static_cast<size_t>(at)].has_value());
            }
            made.push_back(std::move(t));
        }
        types = std::move(made);
        ASSERT_TRUE(testenv::hostile::client_script(d, drop_table(which, probe), &error)) << error;
    }
    ASSERT_FALSE(types.empty());

    std::mt19937_64 random(seed);
    const size_t signatures = std::max<size_t>(4, static_cast<size_t>(count) / CALLS_PER_SIGNATURE);
    const signature_set set = generate_calls(which, tag, types, signatures, static_cast<size_t>(count), random);
    ASSERT_TRUE(testenv::hostile::client_script(d, setup_script(set), &error)) << "seed " << seed << ": " << error;

    // The calls, as zor sql makes them: macro variables set, the call passed through.
    readroad::library_session s;
    ASSERT_EQ(s.connect(d, "AUTOCOMMIT=YES"), 0) << standin::status_message(-1);
    std::vector<call_outcome> outcomes;
    for (const generated_call& c : set.calls) {
        const signature& g = set.signatures[c.signature];
        standin::macro_set("K", std::to_string(c.k));
        for (size_t i = 0; i < g.parameters.size(); ++i) {
            const std::string name = "A" + std::to_string(i + 1);
            // An output's variable holds a stale value, which its write-back replaces.
            standin::macro_set(name, g.parameters[i].way == direction::out ? "stale" : c.inputs[i].macro);
        }
        (void)standin::macro_written_take();
        (void)standin::log_take();
        const std::string text = call_text(set, c);
        call_outcome o;
        o.rc = s.ops()->pass_through(s.vector(), s.library(), text.data(), static_cast<int32_t>(text.size()));
        if (o.rc != 0) o.message = standin::status_message(o.rc);
        for (const std::string& written : standin::macro_written_take()) (void)written;
        for (size_t i = 0; i < g.parameters.size(); ++i) {
            std::string value;
            const bool output = g.parameters[i].way != direction::in;
            o.outputs.push_back(output && standin::macro_lookup("A" + std::to_string(i + 1), &value)
                                    ? std::optional<std::string>(value)
                                    : std::nullopt);
        }
        for (std::string line : standin::log_take()) {
            while (!line.empty() && line.back() == '\n') line.pop_back();
            if (line.rfind("WARNING:", 0) == 0) o.warnings.push_back(line);
        }
        (void)standin::trace_take();
        outcomes.push_back(std::move(o));
    }
    s.disconnect();

    // The calls with an input the client's column refuses: the client's own
    // call of the same values judges them (a parameter may take what a
    // column refuses).
    std::vector<client_rows> rows(set.signatures.size());
    const auto read_all = [&]() {
        for (size_t i = 0; i < set.signatures.size(); ++i)
            if (!read_rows(d, set.signatures[i].table, set.signatures[i].parameters.size(), &rows[i], &error))
                return false;
        return true;
    };
    ASSERT_TRUE(read_all()) << error;
    std::vector<size_t> judged_by_client;
    for (size_t n = 0; n < set.calls.size(); ++n)
        if (input_refused(set, set.calls[n], rows[set.calls[n].signature])) judged_by_client.push_back(n);
    ASSERT_TRUE(testenv::hostile::client_script(d, client_calls_script(set, judged_by_client), &error)) << error;
    ASSERT_TRUE(read_all()) << error;

    const bool psqlodbc = which == dbms::postgresql;
    int failures = 0, refused_by_client = 0, refused_by_rule = 0, compared = 0, eras_lost = 0;
    for (size_t n = 0; n < set.calls.size() && failures < 20; ++n) {
        const generated_call& c = set.calls[n];
        const call_outcome& o = outcomes[n];
        const signature& g = set.signatures[c.signature];
        const client_rows& table = rows[c.signature];
        const auto expected = table.find(expected_row(c.k));
        const auto set_to = table.find(output_row(c.k));
        const auto logged = table.find(logged_row(c.k));
        std::string call = "seed " + std::to_string(seed) + ", call " + std::to_string(c.k) + ": " +
                           call_text(set, c);
        for (size_t i = 0; i < g.parameters.size(); ++i) {
            const parameter_type& t = set.types[g.parameters[i].type];
            call += "\n    A" + std::to_string(i + 1) + " " + (g.parameters[i].way == direction::in ? "IN" :
                    g.parameters[i].way == direction::inout ? "INOUT" : "OUT") + " " + t.declaration;
            if (g.parameters[i].way != direction::out) call += " = " + shown(c.inputs[i].macro) + " (" + c.inputs[i].label + ")";
            if (g.parameters[i].way != direction::in) call += " set to " + shown(c.outputs[i].value);
        }
        auto differ = [&](const std::string& what) {
            ++failures;
            ADD_FAILURE() << d.name << ", " << call << "\n  " << what;
        };
        if (expected == table.end() || set_to == table.end()) {
            differ("the client wrote no rows for the call");
            continue;
        }
        if (rule_refuses(set, c)) {
            ++refused_by_rule;
            if (o.rc != PARAMETER_REFUSED || o.message.find("is not a number") == std::string::npos)
                differ("a number the rule does not take is not refused: status " + std::to_string(o.rc) + " " +
                       o.message);
            continue;
        }
        // The client's own call judges where its column refuses an input.
        const auto client_logged = table.find(logged_row(-c.k));
        const bool client_judges = input_refused(set, c, table);
        if (client_judges && client_logged == table.end()) {
            ++refused_by_client;
            if (o.rc >= 0) differ("the client's call refuses an input, the call took it");
            continue;
        }
        if (o.rc < 0) {
            differ("the call failed: " + o.message);
            continue;
        }
        ++compared;
        if (logged == table.end()) {
            differ("the procedure logged nothing");
            continue;
        }
        if (client_judges) {
            for (size_t i = 0; i < g.parameters.size(); ++i)
                if (g.parameters[i].way != direction::out && logged->second[i] != client_logged->second[i])
                    differ("A" + std::to_string(i + 1) + " arrived as " + shown(logged->second[i]) +
                           ", the client's call gave " + shown(client_logged->second[i]));
            continue;
        }
        for (size_t i = 0; i < g.parameters.size(); ++i) {
            const parameter_type& t = set.types[g.parameters[i].type];
            const std::string name = "A" + std::to_string(i + 1);
            if (g.parameters[i].way != direction::out) {
                bool cut = false;
                (void)arriving(t, c.inputs[i], &cut);
                if (logged->second[i] != expected->second[i])
                    differ(name + " arrived as " + shown(logged->second[i]) + ", the client writes " +
                           shown(expected->second[i]));
                if (cut && !warned(o, "WARNING: Macro variable " + name + ": "))
                    differ(name + " was cut without a warning");
            }
            if (g.parameters[i].way != direction::in) {
                std::string why;
                if (era_lost(t, set_to->second[i], psqlodbc)) {
                    ++eras_lost;
                    continue;
                }
                if (!output_agrees(t, set_to->second[i], o.outputs[i], psqlodbc,
                                   warned(o, "WARNING: Output " + name + ": "), &why))
                    differ(name + ": " + why);
            }
        }
    }
    std::printf("[%s] seed %llu: %zu calls of %zu signatures over %zu types; %d compared, %d refused by the client, "
                "%d by the number rule; %d dates BC read without their era (psqlODBC, as the README says); %d differ\n",
                d.name.c_str(), static_cast<unsigned long long>(seed), set.calls.size(), set.signatures.size(),
                set.types.size(), compared, refused_by_client, refused_by_rule, eras_lost, failures);
    if (!::testing::Test::HasFailure()) (void)testenv::hostile::client_script(d, drop_script(set), &error);
}

TEST(CallGenerator, PsqlodbcAnsi) { run_generator(source::pg_ansi); }
TEST(CallGenerator, PsqlodbcUnicode) { run_generator(source::pg_unicode); }
TEST(CallGenerator, MariaDB) { run_generator(source::mariadb); }

}  // namespace
