// The stored-procedure call parser on a scripted data source: every form it
// accepts or abandons, as one table of call text → (the text as it is then
// executed, the parameters bound, the status, the trace line that ends it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/query/proc_call.h"
#include "platform/host/standin.h"
#include "tests/engine/write_fixture.h"

namespace {

using strings = std::vector<std::string>;

// One row of SQLProcedureColumns: COLUMN_TYPE, DATA_TYPE, COLUMN_SIZE,
// DECIMAL_DIGITS, ORDINAL_POSITION.
struct proc_column {
    // column_type and data_type reach the describe through put<int16_t>, and column_size and
    // ordinal through put<int32_t>, matching the widths s_fetch writes into result columns 5, 6,
    // 8, 10 and 18.
    int16_t column_type, data_type;
    int32_t column_size;
    int16_t digits;
    int32_t ordinal;
};

// The single script g is shared by the scripted ODBC functions below and by the tests, which reset
// it in SetUp and per row. A fail_fetch_at of -1 never matches, because the fetch index starts at
// 0 and only grows.
struct describe_script {
    std::vector<proc_column> columns;
    int32_t procedurecolumns_rc = 0;
    int32_t fail_bind_column = 0;   // a result column whose bind fails
    int32_t fail_fetch_at = -1;     // the 0-based fetch that fails
    int32_t fail_parameter = 0;     // a parameter number whose bind fails
    // "columns <catalog>|<schema>|<name>", "bind <n> <direction> <c type> <sql type> <size>".
    strings calls;
    // The bound result columns of the describe.
    struct bound {
        // result is indexed by the result column number. s_bindcol fills only 1 to 18, so entry 0
        // and columns never bound keep a null target and put skips them.
        void* target = nullptr;
        int64_t* indicator = nullptr;
    } result[19];
    // next is the index of the row the next s_fetch returns. s_procedurecolumns sets it back to 0,
    // so each describe reads the rows from the first.
    size_t next = 0;
    // The dates test compares digits with the describe's digits for each row.
    int32_t digits = 0;  // of the last bind
};
describe_script g;

// A null part is written as "-", so a name without catalog or schema shows as "columns -|-|p\\_x".
// Otherwise exactly length bytes are taken, not text up to a NUL.
std::string part(const char* text, int32_t length) { return text ? std::string(text, static_cast<size_t>(length)) : "-"; }

// The scripted rc is returned as given. The describe test shows that 1 abandons the parse just as
// -1 does.
int32_t s_procedurecolumns(stmt_ctx*, void*, const char* catalog, int32_t catalog_len, const char* schema,
                           int32_t schema_len, const char* name, int32_t name_len, const char*, int32_t,
                           diag_record*) {
    g.calls.push_back("columns " + part(catalog, catalog_len) + "|" + part(schema, schema_len) + "|" +
                      part(name, name_len));
    g.next = 0;
    return g.procedurecolumns_rc;
}
// The chosen column fails before anything is stored. A column outside 1 to 18 is accepted but not
// kept, so the fetch writes nothing for it.
int32_t s_bindcol(void*, int32_t column, int32_t, void* target, int64_t, int64_t* indicator, diag_record*) {
    if (column == g.fail_bind_column) return -1;
    if (column > 0 && column < 19) g.result[column] = {target, indicator};
    return 0;
}
// put copies the value's bytes into the bound buffer and sets the indicator to its size, e.g. 2
// for an int16_t and 4 for an int32_t.
template <typename T>
void put(int32_t column, T value) {
    if (!g.result[column].target) return;
    std::memcpy(g.result[column].target, &value, sizeof value);
    *g.result[column].indicator = sizeof value;
}
// The failing fetch is checked before the end of the rows, so fail_fetch_at 0 fails the first
// fetch even when rows exist. Past the last row it returns 100, and every other call writes one
// proc_column into result columns 5, 6, 8, 10 and 18.
int32_t s_fetch(stmt_ctx*, void*, diag_record*) {
    if (static_cast<int32_t>(g.next) == g.fail_fetch_at) return -1;
    if (g.next >= g.columns.size()) return 100;
    const proc_column& c = g.columns[g.next++];
    put<int16_t>(5, c.column_type);
    put<int16_t>(6, c.data_type);
    put<int32_t>(8, c.column_size);
    put<int16_t>(10, c.digits);
    put<int32_t>(18, c.ordinal);
    return 0;
}
// Each bind is recorded as "bind number direction c_type sql_type size", e.g. "bind 1 1 1 12 10"
// for a character input of size 10. digits is kept apart in g.digits, and the chosen parameter
// number fails after it is recorded.
int32_t s_bindparameter(void*, int32_t number, int32_t direction, int32_t c_type, int32_t sql_type,
                        uint64_t column_size, int32_t digits, void*, int64_t, int64_t*, diag_record*) {
    g.calls.push_back("bind " + std::to_string(number) + " " + std::to_string(direction) + " " +
                      std::to_string(c_type) + " " + std::to_string(sql_type) + " " + std::to_string(column_size));
    g.digits = digits;
    return number == g.fail_parameter ? -1 : 0;
}
// Any info request gets the one-character answer "\\" (two bytes copied with the NUL, length 1).
// It is the character the describe record shows before the underscore in "p\\_x".
int32_t s_getinfo(conn_block*, int32_t, void* buffer, int32_t, int16_t* length, diag_record*) {
    std::memcpy(buffer, "\\", 2);
    *length = 1;
    return 0;
}

// SetUp routes the parser's describe, fetch, result binds, parameter binds and info request to the
// scripted functions through the vector's slots, and turns on the driver trace that last_trace
// reads. TearDown turns it off and drains what is left before the base teardown.
class ProcCallParser : public write_test::write_host {
protected:
    void SetUp() override {
        write_host::SetUp();
        g = describe_script{};
        odbc_vector& v = write_test::scripted_vector();
        v.slot[OV_SQLPROCEDURECOLUMNS] = reinterpret_cast<const void*>(&s_procedurecolumns);
        v.slot[OV_SQLBINDCOL] = reinterpret_cast<const void*>(&s_bindcol);
        v.slot[OV_SQLFETCH] = reinterpret_cast<const void*>(&s_fetch);
        v.slot[OV_SQLBINDPARAMETER] = reinterpret_cast<const void*>(&s_bindparameter);
        v.slot[OV_SQLGETINFO] = reinterpret_cast<const void*>(&s_getinfo);
        standin::trace_switch(TRACE_DRIVER, true);
    }
    void TearDown() override {
        standin::trace_switch(TRACE_DRIVER, false);
        (void)standin::trace_take();
        write_host::TearDown();
    }
    // The last trace line of the parse.
    static std::string last_trace() {
        // The trace is drained, so each call returns only what was traced since the previous take,
        // and "" when nothing was.
        const strings lines = standin::trace_take();
        return lines.empty() ? "" : lines.back();
    }
};

// position counts the call's arguments from 1, with 0 for the ":rc =" return value.
struct param {
    std::string name;
    int32_t position;
};

struct row {
    const char* text;
    const char* executed;  // the text after the parse
    std::vector<param> params;  // the list left bound (none: released)
    int32_t status;
    const char* trace;     // the end of the last trace line
};

// A null sp_params gives an empty list, which the table rows use to mean that no list is left
// bound.
std::vector<param> params_of(const stmt_state& state) {
    std::vector<param> out;
    if (!state.sp_params) return out;
    for (int32_t i = 0; i < state.sp_params->count; ++i) {
        const sp_param& e = state.sp_params->entries[i];
        out.push_back({std::string(e.macro_name, static_cast<size_t>(e.macro_name_len)), e.position});
    }
    return out;
}

// operator== and PrintTo let EXPECT_EQ compare vectors of param and print them as name@position.
bool operator==(const param& a, const param& b) { return a.name == b.name && a.position == b.position; }
void PrintTo(const param& p, std::ostream* os) { *os << p.name << "@" << p.position; }

// Every parameter of the scripted procedure s.p is a character input of
// size 10 at positions 0 to 4, so each call that reaches the describe binds.
std::vector<proc_column> five_inputs() {
    // The ordinal 0 entry has column type 5 and serves the ":rc =" return value; the others have
    // type 1. All are data type 12 with size 10.
    std::vector<proc_column> c;
    for (int32_t k = 0; k <= 4; ++k) c.push_back({static_cast<int16_t>(k == 0 ? 5 : 1), 12, 10, 0, k});
    return c;
}

// Each row checks the text after the parse, the list left bound, the status, the
// READ_PROC_PARAMS_BOUND flag and the end of the last trace line. Every abandoned form still
// returns 0 and leaves the text as far as the parse had rewritten it, e.g. "CALL s.p(:a, 'x)" ends
// as "CALL s.p(? , 'x)".
TEST_F(ProcCallParser, EveryFormAcceptedOrAbandoned) {
    const std::string name33(33, 'a');
    // 129 characters is too long for every name part. The 386-character name of call_field trips
    // the whole-name length check.
    const std::string long_part(129, 'p');
    // A 33-character name is refused after its colon has already become "?", as executed33 shows.
    const std::string call33 = "CALL s.p(:" + name33 + ")";
    const std::string executed33 = "CALL s.p(?" + name33 + ")";
    const std::string call_long1 = "CALL " + long_part + "(:a)";
    const std::string call_long2 = "CALL s." + long_part + "(:a)";
    const std::string call_long3 = "CALL c.s." + long_part + "(:a)";
    const std::string call_long_first3 = "CALL " + long_part + ".s.p(:a)";
    const std::string call_long_second3 = "CALL c." + long_part + ".p(:a)";
    const std::string call_long_first2 = "CALL " + long_part + ".p(:a)";
    const std::string call_field = "CALL " + std::string(386, 'n') + "(:a)";
    // In an accepted call each ":name" becomes "?" followed by blanks over the name, so the text
    // keeps its length. Comments, a closing semicolon, tabs and line ends turn into blanks, one
    // per character, so "\r\n" gives two. Arguments are counted past literals and quoted commas,
    // so ":b" in "call s.p(5, :b, 'x,y')" is argument 2.
    const row rows[] = {
        // Accepted: markers written, names blanked out, parameters bound.
        {"CALL s.p(:a)", "CALL s.p(? )", {{"a", 1}}, 0, "(40) Exiting duStoredProc_parser() with return code W_OK"},
        {"{CALL s.p(:a)}", "{CALL s.p(? )}", {{"a", 1}}, 0, "W_OK"},
        {"  {  :rc = CALL s.p(:a)}", "  {  ?   = CALL s.p(? )}", {{"rc", 0}, {"a", 1}}, 0, "W_OK"},
        {"call s.p(5, :b, 'x,y')", "call s.p(5, ? , 'x,y')", {{"b", 2}}, 0, "W_OK"},
        {"CALL c.s.p( : b ,\"q\",:_z9)", "CALL c.s.p( ?   ,\"q\",?   )", {{"b", 1}, {"_z9", 3}}, 0, "W_OK"},
        // What users type around the form: blanks before the closing brace,
        // a closing semicolon, comments, line ends and tabs; a doubled quote
        // inside a quoted argument keeps the argument one.
        {"{CALL s.p(:a) }", "{CALL s.p(? ) }", {{"a", 1}}, 0, "W_OK"},
        {"{ CALL s.p(:a) } ;", "{ CALL s.p(? ) }  ", {{"a", 1}}, 0, "W_OK"},
        {"CALL s.p(:a);", "CALL s.p(? ) ", {{"a", 1}}, 0, "W_OK"},
        {"CALL s.p(:a) -- :b", "CALL s.p(? )      ", {{"a", 1}}, 0, "W_OK"},
        {"/* :b */ CALL s.p(/* :c, */ :a)", "         CALL s.p(          ? )", {{"a", 1}}, 0, "W_OK"},
        {"CALL\ts.p(\n:a,\r\n:b)", "CALL s.p( ? ,  ? )", {{"a", 1}, {"b", 2}}, 0, "W_OK"},
        {"CALL s.p('it''s :x', :a)", "CALL s.p('it''s :x', ? )", {{"a", 2}}, 0, "W_OK"},
        {"CALL \"S.\"\"x\".\"p q\"(:a)", "CALL \"S.\"\"x\".\"p q\"(? )", {{"a", 1}}, 0, "W_OK"},
        {"SELECT 1 -- :a", "SELECT 1 -- :a", {}, 0, "(2) Exiting duStoredProc_parser() with return code 0"},
        // Abandoned before the list exists.
        {":rc", ":rc", {}, 0, "(1) Exiting duStoredProc_parser(): malformed return code syntax"},
        {":rc ", ":rc ", {}, 0, "(1) Exiting duStoredProc_parser(): malformed return code syntax"},
        {":rc=CALL s.p(:a)", ":rc=CALL s.p(:a)", {}, 0, "(1.2) Exiting duStoredProc_parser(): malformed return code syntax"},
        {":rc x CALL s.p(:a)", ":rc x CALL s.p(:a)", {}, 0, "(1.2) Exiting duStoredProc_parser(): malformed return code syntax"},
        {"CALL", "CALL", {}, 0, "(1.5) Exiting duStoredProc_parser() with return code 0"},
        {"SELECT 1", "SELECT 1", {}, 0, "(2) Exiting duStoredProc_parser() with return code 0"},
        {"CALLs.p(:a)", "CALLs.p(:a)", {}, 0, "(2) Exiting duStoredProc_parser() with return code 0"},
        {"CALL    ", "CALL    ", {}, 0, "(3) Exiting duStoredProc_parser(). Procedure name missing"},
        // Abandoned once the list exists (it is released).
        {":1rc = CALL s.p(:a)", "?1rc = CALL s.p(:a)", {}, 0,
         "(2) Exiting duStoredProc_setupParameter() A legitimate ZOR macro variable name does not appear after the "
         "colon operator"},
        {"CALL (:a)", "CALL (:a)", {}, 0, "(12) Exiting duStoredProc_parser() Procedure name is 0 characters"},
        {call_long1.c_str(), call_long1.c_str(), {}, 0, "(12) Exiting duStoredProc_parser() Procedure name is 129 characters"},
        {call_field.c_str(), call_field.c_str(), {}, 0, "(12) Exiting duStoredProc_parser() Procedure name is 386 characters"},
        {"CALL a.b.c.d(:a)", "CALL a.b.c.d(:a)", {}, 0,
         "(6) Exiting duStoredProc_parser(); more than 2 periods seen in procedure name"},
        {"CALL .p(:a)", "CALL .p(:a)", {}, 0,
         "(10) Exiting duStoredProc_parser() First portion of two part procedure name is 0 characters"},
        {call_long_first2.c_str(), call_long_first2.c_str(), {}, 0,
         "(10) Exiting duStoredProc_parser() First portion of two part procedure name is 129 characters"},
        {"CALL s.(:a)", "CALL s.(:a)", {}, 0,
         "(11) Exiting duStoredProc_parser() Second portion of two part procedure name is 0 characters"},
        {call_long2.c_str(), call_long2.c_str(), {}, 0,
         "(11) Exiting duStoredProc_parser() Second portion of two part procedure name is 129 characters"},
        {call_long_first3.c_str(), call_long_first3.c_str(), {}, 0,
         "(7) Exiting duStoredProc_parser() First portion of three part procedure name is 129 characters"},
        {"CALL c..p(:a)", "CALL c..p(:a)", {}, 0,
         "(8) Exiting duStoredProc_parser() Second portion of three part procedure name is 0 characters"},
        {call_long_second3.c_str(), call_long_second3.c_str(), {}, 0,
         "(8) Exiting duStoredProc_parser() Second portion of three part procedure name is 129 characters"},
        {"CALL c.s.(:a)", "CALL c.s.(:a)", {}, 0,
         "(9) Exiting duStoredProc_parser() Third portion of three part procedure name is 0 characters"},
        {call_long3.c_str(), call_long3.c_str(), {}, 0,
         "(9) Exiting duStoredProc_parser() Third portion of three part procedure name is 129 characters"},
        {"CALL s.p   ", "CALL s.p   ", {}, 0, "(13) Exiting duStoredProc_parser() with return code 0"},
        {"CALL s.p x(:a)", "CALL s.p x(:a)", {}, 0, "(14) Exiting duStoredProc_parser() No opening parenthesis detected"},
        {"{CALL s.p(:a)", "{CALL s.p(:a)", {}, 0,
         "(14.5) Exiting duStoredProc_parser() No closing brace detected for ODBC canonical syntax"},
        {"CALL s.p(:a) x", "CALL s.p(:a) x", {}, 0, "(15) Exiting duStoredProc_parser() No closing parenthesis detected"},
        {"CALL s.p(:a);;", "CALL s.p(:a); ", {}, 0, "(15) Exiting duStoredProc_parser() No closing parenthesis detected"},
        {"CALL s.p(:a, 'x)", "CALL s.p(? , 'x)", {}, 0, "(18) Exiting duStoredProc_parser() Unmatched single quote"},
        {"CALL s.p(\"x, :a)", "CALL s.p(\"x, :a)", {}, 0, "(17) Exiting duStoredProc_parser() Unmatched double quote"},
        {"CALL s.p(:a :b)", "CALL s.p(?  :b)", {}, 0,
         "(21) Exiting duStoredProc_parser() Too many parameters (more than 1) detected"},
        {"{:rc = CALL s.p(:a :b)}", "{?   = CALL s.p(?  :b)}", {}, 0,
         "(21) Exiting duStoredProc_parser() Too many parameters (more than 2) detected"},
        {"CALL s.p(1, :a :b)", "CALL s.p(1, ?  ? )", {}, 0,
         "(21) Exiting duStoredProc_parser() Too many parameters (more than 2) detected"},
        {call33.c_str(), executed33.c_str(), {}, 0,
         "(2) Exiting duStoredProc_setupParameter() A legitimate ZOR macro variable name does not appear after the "
         "colon operator"},
        {"CALL s.p(:9a)", "CALL s.p(?9a)", {}, 0,
         "(2) Exiting duStoredProc_setupParameter() A legitimate ZOR macro variable name does not appear after the "
         "colon operator"},
        {"CALL s.p()", "CALL s.p()", {}, 0, "(22) Exiting duStoredProc_parser() with return code 0"},
        {"CALL s.p('x')", "CALL s.p('x')", {}, 0, "(22) Exiting duStoredProc_parser() with return code 0"},
    };
    // PostgreSQL is used because there a one-part name is described, while SQL Server and DB2
    // refuse it with DBU_PROC_NO_SCHEMA.
    open_on(DBMS_POSTGRESQL);
    for (const row& r : rows) {
        // Only the rows and the call record are refreshed per row. The failure settings keep
        // SetUp's defaults, so no scripted failure is set up for this table.
        g.columns = five_inputs();
        g.calls.clear();
        (void)standin::trace_take();
        std::string text = r.text;
        // The text is passed as a writable pointer with its length because the parser rewrites it
        // in place.
        const int32_t status = duStoredProc_parser(ctx, &second_handle_, text.data(), static_cast<int32_t>(text.size()));
        EXPECT_EQ(status, r.status) << r.text;
        EXPECT_EQ(text, r.executed) << r.text;
        EXPECT_EQ(params_of(state), r.params) << r.text;
        // The flag on first is set exactly when a list stays bound, and is clear after every
        // abandoned parse.
        EXPECT_EQ(first.flags & READ_PROC_PARAMS_BOUND, r.params.empty() ? 0u : READ_PROC_PARAMS_BOUND) << r.text;
        const std::string trace = last_trace();
        const std::string want = r.trace;
        // Only the end of the line is compared, since trace lines carry a prefix before the
        // message.
        EXPECT_TRUE(trace.size() >= want.size() && trace.compare(trace.size() - want.size(), want.size(), want) == 0)
            << r.text << "\n  trace: " << trace << "\n  wanted: " << want;
        // Releasing after every row, bound or not, lets the next row start with no list.
        sp_params_release(ctx, &second_handle_);
    }
}

// The paths that end in the describe or the binds, and the status paths.
TEST_F(ProcCallParser, DescribeAndBindFailuresAbandonAndStatusPathsReturn) {
    // Both are input columns (type 1) at ordinal 1 with size 10: one of data type 4, used for the
    // numeric rows, and one of data type 12, used for the character rows.
    const proc_column numeric_in{1, 4, 10, 0, 1};
    const proc_column text_in{1, 12, 10, 0, 1};
    // status and message default to 0 and "", so only the rows refused with DBU_PROC_PARAMETER set
    // them. A null macro leaves the variable unset.
    struct describe_row {
        const char* what;
        std::vector<proc_column> columns;
        int32_t procedurecolumns_rc, fail_bind_column, fail_fetch_at, fail_parameter;
        const char* macro;  // the value of A; null: not set
        const char* trace;
        bool bound;
        int32_t status = 0;
        const char* message = "";  // the end of the substitution text
    } const rows[] = {
        {"procedurecolumns fails", {text_in}, -1, 0, -1, 0, "x", "(23) Exiting duStoredProc_parser() with return code -1", false},
        {"with info is not success", {text_in}, 1, 0, -1, 0, "x", "(23) Exiting duStoredProc_parser() with return code 1", false},
        {"a result column bind fails", {text_in}, 0, 8, -1, 0, "x", "(24) Exiting duStoredProc_parser() with return code -1", false},
        {"a fetch fails", {text_in}, 0, 0, 0, 0, "x", "(25) Exiting duStoredProc_parser() with return code -1", false},
        {"unknown parameter type", {{0, 12, 10, 0, 1}}, 0, 0, -1, 0, "x",
         "Exiting duStoredProc_parser(); received SQL_PARAM_TYPE_UNKNOWN", false},
        {"no column for the marker", {{1, 12, 10, 0, 2}, {3, 12, 10, 0, 1}}, 0, 0, -1, 0, "x",
         "(26) Exiting duStoredProc_parser() with return code 0", false},
        {"numeric bind fails", {numeric_in}, 0, 0, -1, 1, "1", "(29) Exiting duStoredProc_parser() with return code -1", false},
        {"character bind fails", {text_in}, 0, 0, -1, 1, "x", "(30) Exiting duStoredProc_parser() with return code -1", false},
        // Refused naming the variable: run with its marker unbound, the call
        // would fail with words that name nothing the user gave.
        {"numeric input not set", {numeric_in}, 0, 0, -1, 0, nullptr,
         "(37) Exiting duStoredProc_parser() with return code -1", false, DBU_PROC_PARAMETER, " is not set"},
        {"numeric input not a number", {numeric_in}, 0, 0, -1, 0, "12abc",
         "(38) Exiting duStoredProc_parser() with numeric conversion error", false, DBU_PROC_PARAMETER,
         " is not a number: '12abc'"},
        {"numeric input in hexadecimal", {numeric_in}, 0, 0, -1, 0, "0x10",
         "(38) Exiting duStoredProc_parser() with numeric conversion error", false, DBU_PROC_PARAMETER,
         " is not a number: '0x10'"},
        {"numeric input missing", {numeric_in}, 0, 0, -1, 0, ".", "W_OK", true},
        {"character input not set", {text_in}, 0, 0, -1, 0, nullptr, "W_OK", true},
    };
    open_on(DBMS_POSTGRESQL);
    // A describe rc of 1 abandons like -1. So do a failing bind of result column 8, a failing
    // first fetch, a column type of 0, entries with no input at ordinal 1, and a failing parameter
    // bind. An unset or non-numeric value for the numeric input, "0x10" included, is refused by
    // naming the variable. "." for the numeric input and an unset character input are bound.
    for (const describe_row& r : rows) {
        // The whole script is reset so one row's failure settings never reach the next.
        g = describe_script{};
        g.columns = r.columns;
        g.procedurecolumns_rc = r.procedurecolumns_rc;
        g.fail_bind_column = r.fail_bind_column;
        g.fail_fetch_at = r.fail_fetch_at;
        g.fail_parameter = r.fail_parameter;
        // A macro variable of its own for each row: one that is not set stays so.
        const std::string name = "M" + std::to_string(&r - rows);
        if (r.macro) standin::macro_set(name, r.macro);
        (void)standin::trace_take();
        std::string text = "CALL s.p(:" + name + ")";
        EXPECT_EQ(duStoredProc_parser(ctx, &second_handle_, text.data(), static_cast<int32_t>(text.size())), r.status)
            << r.what;
        // For refused rows, the status message must name the variable and end with the row's text,
        // e.g. " is not a number: '12abc'".
        if (r.status != 0) {
            const std::string message = standin::status_message(r.status);
            EXPECT_NE(message.find("the macro variable " + name + r.message), std::string::npos) << message;
        }
        const std::string trace = last_trace();
        EXPECT_NE(trace.find(r.trace), std::string::npos) << r.what << ": " << trace;
        // A list stays bound, and the flag is set, only for the two rows whose trace is W_OK.
        EXPECT_EQ(state.sp_params != nullptr, r.bound) << r.what;
        EXPECT_EQ((first.flags & READ_PROC_PARAMS_BOUND) != 0, r.bound) << r.what;
        sp_params_release(ctx, &second_handle_);
    }

    // A name without schema part on SQL Server and DB2; elsewhere it is described.
    for (const uint32_t dbms : {DBMS_SQLSERVER, DBMS_DB2}) {
        // release_all and open_on switch the connection to this iteration's DBMS.
        release_all();
        open_on(dbms);
        g = describe_script{};
        g.columns = {text_in};
        std::string text = "CALL p(:a)";
        EXPECT_EQ(duStoredProc_parser(ctx, &second_handle_, text.data(), static_cast<int32_t>(text.size())),
                  DBU_PROC_NO_SCHEMA);
        EXPECT_EQ(state.sp_params, nullptr);
        EXPECT_TRUE(g.calls.empty());
    }
    release_all();
    open_on(DBMS_POSTGRESQL);
    g = describe_script{};
    g.columns = {text_in};
    // On PostgreSQL the same one-part form is described with a null catalog and schema ("-"). The
    // bind records parameter 1, direction 1, C type 1, data type 12 and size 10.
    std::string text = "CALL p_x(:a)";
    EXPECT_EQ(duStoredProc_parser(ctx, &second_handle_, text.data(), static_cast<int32_t>(text.size())), 0);
    // The driver's own name goes to the pattern argument escaped.
    EXPECT_EQ(g.calls, (strings{"columns -|-|p\\_x", "bind 1 1 1 12 10"}));
    sp_params_release(ctx, &second_handle_);
    // A quoted part keeps its case, blanks and periods; a doubled quote in it is one.
    g = describe_script{};
    g.columns = {text_in};
    // The doubled quote becomes one and the period stays inside the quoted schema, so the describe
    // gets schema My"S.c and name "p q" with no catalog.
    text = "CALL \"My\"\"S.c\".\"p q\"(:a)";
    EXPECT_EQ(duStoredProc_parser(ctx, &second_handle_, text.data(), static_cast<int32_t>(text.size())), 0);
    EXPECT_EQ(g.calls, (strings{"columns -|My\"S.c|p q", "bind 1 1 1 12 10"}));
    sp_params_release(ctx, &second_handle_);
}

// A binary input goes as its bytes (SQL_C_BINARY); X'...' is the hex form,
// and a value that only begins like one is refused, never read in part.
TEST_F(ProcCallParser, BinaryInputsTakeTheirBytesOrTheHexForm) {
    open_on(DBMS_POSTGRESQL);
    // An empty sent marks a refused value, except for X'', which is accepted and sends zero bytes.
    // Plain text goes as its bytes, X'4142' becomes "AB" and the lower-case x'00ff' gives two
    // bytes, one of them a NUL. An odd digit count, a non-hex digit, a missing closing quote and
    // the 17-character value against size 16 are refused.
    const struct {
        std::string value;
        std::string sent;  // empty: refused
    } rows[] = {
        {"41", "41"}, {"hello", "hello"}, {"X'4142'", "AB"}, {"x'00ff'", std::string("\0\xff", 2)},
        {"X''", ""}, {"X'414'", ""}, {"X'4G'", ""}, {"X'41", ""}, {"0123456789abcdefg", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        g = describe_script{};
        // One input of data type -3 and size 16 at ordinal 1. An accepted value is bound as "bind
        // 1 1 -2 -3 16".
        g.columns = {{1, -3, 16, 0, 1}};
        const std::string name = "B" + std::to_string(&r - rows);
        standin::macro_set(name, r.value);
        std::string text = "CALL s.p(:" + name + ")";
        // Refused rows are told apart from X'' by its value, since both have an empty sent.
        const bool refused = r.sent.empty() && r.value != "X''";
        const int32_t status = duStoredProc_parser(ctx, &second_handle_, text.data(), static_cast<int32_t>(text.size()));
        // A refused value leaves no list bound and a status message naming the variable.
        if (refused) {
            EXPECT_EQ(status, DBU_PROC_PARAMETER);
            EXPECT_NE(standin::status_message(status).find("the macro variable " + name), std::string::npos);
            EXPECT_EQ(state.sp_params, nullptr);
            continue;
        }
        ASSERT_EQ(status, 0);
        EXPECT_EQ(g.calls.back(), "bind 1 1 -2 -3 16");
        ASSERT_NE(state.sp_params, nullptr);
        const sp_param& e = state.sp_params->entries[0];
        // Length and bytes are compared by count, so an embedded NUL, as in x'00ff', is checked
        // too.
        ASSERT_EQ(e.length, static_cast<int64_t>(r.sent.size()));
        EXPECT_EQ(std::string(static_cast<const char*>(e.value), r.sent.size()), r.sent);
        sp_params_release(ctx, &second_handle_);
    }
}

// Character inputs: cut to a parameter of a length the procedure keeps,
// counted in characters and at a whole one, with a warning naming the
// variable and both lengths; one whose size the driver reports as 0, or a
// long type, goes whole.
TEST_F(ProcCallParser, CharacterInputsAreCutWholeAndUnsizedOnesFit) {
    open_on(DBMS_POSTGRESQL);
    const std::string long_value(5000, 'v');
    const char* cut = "parameter 1 is a ZOR macro variable truncated to the length of the procedure parm";
    // At size 10 a 12-character value is cut to 10, with a warning naming both counts. At size 3 a
    // 4-byte value of 3 characters goes whole, and one more character gives 4 characters cut to
    // the first 3, which are 4 bytes. At size 2 the 9 bytes counted as 3 characters keep their
    // first 6. Size 0 and data type -1 send all 5000 characters. An empty value is bound with
    // length -1.
    struct row {
        int16_t data_type;
        int32_t column_size;
        std::string value;
        std::string sent;
        const char* trace;
        const char* warning;  // the end of the host log's warning, "" none
    } const rows[] = {
        {12, 10, "abcdefghijkl", "abcdefghij", cut, "its 12 characters are cut to the 10 the procedure's parameter takes."},
        {12, 3, "ab\xc3\xa9", "ab\xc3\xa9", "W_OK", ""},
        {12, 3, "ab\xc3\xa9x", "ab\xc3\xa9", cut, "its 4 characters are cut to the 3 the procedure's parameter takes."},
        {-9, 2, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac", cut, "its 3 characters are cut to the 2"},
        {12, 0, long_value, long_value, "W_OK", ""},
        {-1, 10, long_value, long_value, "W_OK", ""},
        {12, 10, "", "", "W_OK", ""},  // empty: NULL
    };
    for (const row& r : rows) {
        g = describe_script{};
        g.columns = {{1, r.data_type, r.column_size, 0, 1}};
        const std::string name = "C" + std::to_string(&r - rows);
        standin::macro_set(name, r.value);
        (void)standin::trace_take();
        (void)standin::log_take();
        std::string text = "CALL s.p(:" + name + ")";
        ASSERT_EQ(duStoredProc_parser(ctx, &second_handle_, text.data(), static_cast<int32_t>(text.size())), 0);
        const strings lines = standin::trace_take();
        bool traced = false;
        // Any line of the parse may carry r.trace, not only the last.
        for (const std::string& l : lines) traced = traced || l.find(r.trace) != std::string::npos;
        EXPECT_TRUE(traced) << r.column_size << ": " << (lines.empty() ? "" : lines.back());
        const strings log = standin::log_take();
        bool warned = false;
        for (const std::string& l : log)
            warned = warned || (l.find("WARNING: Macro variable " + name + ": ") == 0 && l.find(r.warning) != std::string::npos);
        EXPECT_EQ(warned, *r.warning != 0) << r.value.size() << ": " << (log.empty() ? "" : log.back());
        ASSERT_NE(state.sp_params, nullptr);
        const sp_param& e = state.sp_params->entries[0];
        if (r.value.empty()) {
            EXPECT_EQ(e.length, -1);
        } else {
            ASSERT_EQ(e.length, static_cast<int64_t>(r.sent.size())) << r.column_size;
            EXPECT_EQ(std::string(static_cast<const char*>(e.value), r.sent.size()), r.sent);
            // The buffer is strictly larger than the data sent, e.g. more than 10 bytes for a
            // 10-byte value.
            EXPECT_GT(e.buffer_size, static_cast<int32_t>(r.sent.size()));
        }
        sp_params_release(ctx, &second_handle_);
    }
}

// Dates, times and datetimes go as their ISO text, read by the engine's one
// ISO reader (the T form keeps its time, HH:MM takes :00, the fraction is
// kept), bound with the fraction digits the procedure column gives; a text
// the reader does not read goes as given. Numbers go as their own text.
TEST_F(ProcCallParser, DatesAndNumbersGoAsTheirText) {
    open_on(DBMS_POSTGRESQL);
    // Data type 93 binds size 26 with 6 digits and 23 with 3 digits, i.e. 20 plus the digits. Data
    // type 92 binds 15, i.e. 9 plus 6, and data type 91 binds 10. The T becomes a blank,
    // surrounding blanks are dropped, "10:11" gains ":00", and a fraction longer than the digits
    // is kept whole. "20210304", "10000-01-01", "infinity" and a BC suffix go as given. Numbers
    // lose their blanks but keep their form.
    const struct {
        int16_t data_type;
        int16_t digits;
        std::string value;
        std::string sent;
        const char* bind;  // the bind's tail: C type, SQL type, column size
    } rows[] = {
        {93, 6, "2021-03-04T10:11:12.5", "2021-03-04 10:11:12.5", "1 93 26"},
        {93, 6, " 2021-03-04 10:11 ", "2021-03-04 10:11:00", "1 93 26"},
        {93, 3, "2021-03-04 23:59:59.9999995", "2021-03-04 23:59:59.9999995", "1 93 23"},
        {93, 6, "0044-03-15 12:00:00 BC", "0044-03-15 12:00:00 BC", "1 93 26"},
        {91, 0, " 2021-03-04 ", "2021-03-04", "1 91 10"},
        {91, 0, "10000-01-01", "10000-01-01", "1 91 10"},
        {91, 0, "20210304", "20210304", "1 91 10"},
        {91, 0, "infinity", "infinity", "1 91 10"},
        {92, 6, "10:11", "10:11:00", "1 92 15"},
        {92, 6, "10:11:12.345678", "10:11:12.345678", "1 92 15"},
        {2, 2, "0.1", "0.1", "1 2 10"},
        {-5, 0, " 9223372036854775807 ", "9223372036854775807", "1 -5 10"},
        {8, 0, "-1e-400", "-1e-400", "1 8 10"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        g = describe_script{};
        // Every describe reports size 10, so the sizes of the date, time and datetime binds come
        // from the type and digits, while the number rows bind 10.
        g.columns = {{1, r.data_type, 10, r.digits, 1}};
        const std::string name = "D" + std::to_string(&r - rows);
        standin::macro_set(name, r.value);
        std::string text = "CALL s.p(:" + name + ")";
        ASSERT_EQ(duStoredProc_parser(ctx, &second_handle_, text.data(), static_cast<int32_t>(text.size())), 0);
        EXPECT_EQ(g.calls.back(), std::string("bind 1 1 ") + r.bind);
        // The bind gets 0 digits for data type 91 and the describe's digits for every other row.
        EXPECT_EQ(g.digits, r.data_type == 91 ? 0 : r.digits);
        ASSERT_NE(state.sp_params, nullptr);
        const sp_param& e = state.sp_params->entries[0];
        ASSERT_EQ(e.length, static_cast<int64_t>(r.sent.size()));
        EXPECT_EQ(std::string(static_cast<const char*>(e.value), r.sent.size()), r.sent);
        sp_params_release(ctx, &second_handle_);
    }
}

}  // namespace
