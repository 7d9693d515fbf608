// zor sql: a statement (or a text of several) passed through the engine
// driver to the data source. A query (SELECT or WITH) is read through the
// read road and its rows printed as zor read prints a table; any other
// statement runs through the driver's direct execute. The statement log's
// lines (a row count per statement) are printed.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/dravello.h"
#include "host/host_vector.h"
#include "platform/host/standin.h"
#include "tools/zor/command_line.h"
#include "tools/zor/load_signals.h"
#include "tools/zor/lost_connection.h"
#include "tools/zor/shown_text.h"
#include "tools/zor/table_print.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_session.h"

namespace {

const char k_sql_usage[] =
    "usage: zor [--trace] sql [--set NAME=VALUE ...] 'LIBNAME options' 'statement' [--csv] [--obs N]\n"
    "\n"
    "Passes the statement through the engine driver to the data source of the library.\n"
    "A text of several statements runs as one: each statement's row count is printed,\n"
    "a statement that fails fails the command (MariaDB runs several only with the\n"
    "connector's multi-statement flag 67108864 among its OPTION bits).\n"
    "A query (a statement that begins with SELECT, WITH, VALUES or an opening parenthesis)\n"
    "is read like a table: its columns and rows are printed as zor read prints them, with\n"
    "--csv as CSV with a header line; --obs N stops after N rows. Any other statement is executed directly and the\n"
    "driver's statement log line is printed with the number of rows it affected (with\n"
    "--trace the line goes to the trace on standard error). Autocommit is the library's\n"
    "(AUTOCOMMIT=YES in the LIBNAME options commits each statement).\n"
    "--set NAME=VALUE sets the host macro variable NAME (repeatable). A stored-procedure\n"
    "call, [{] [:rc =] CALL [[catalog.]schema.]procedure(arguments) [}] [;], takes its :NAME\n"
    "arguments from them (a :NAME inside quotes or a comment is text); a name part in\n"
    "double quotes keeps its case, blanks and doubled quotes. After the call each output\n"
    "parameter the driver wrote back is printed as NAME=value, numbers as zor read prints\n"
    "them, a NULL as a blank or \".\". A numeric input goes as its text; one that is blank\n"
    "or \".\" goes as NULL; one that is not set, or has no number's shape (0x10, NaN), is\n"
    "refused naming it, and nothing runs. A date or time goes as its ISO text. A character\n"
    "input that is not set or empty goes as NULL. A binary input takes the value's bytes as\n"
    "they are, or X'4142' for the bytes of an even count of hex digits; a binary output is\n"
    "printed in that hex form.\n"
    "Exit code 0 when the statement ran, 1 when it failed (the data source's message is\n"
    "printed), 2 for a wrong command line.\n";

struct sql_args {
    std::string libname, statement;
    std::vector<std::pair<std::string, std::string>> macros;
    bool csv = false;
    long long obs = -1;
};

// NAME=VALUE, NAME a macro-variable name (1 to 32 of _, letters and
// digits, not beginning with a digit); VALUE may be empty.
bool take_macro(const std::string& arg, sql_args* out) {
    const size_t equals = arg.find('=');
    if (equals == std::string::npos || equals == 0 || equals > 32) return false;
    const std::string name = arg.substr(0, equals);
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(name[i]);
        if (!(ch == '_' || std::isalpha(ch) || (i > 0 && std::isdigit(ch)))) return false;
    }
    out->macros.emplace_back(name, arg.substr(equals + 1));
    return true;
}

const command_shape k_sql_shape{"sql", {"--csv"}, {"--obs", "--set"}, 2, 2, "'LIBNAME options' 'statement'"};

bool parse(const std::vector<std::string>& args, sql_args* out, std::string* fault) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--csv") {
            out->csv = true;
        } else if (args[i] == "--obs") {
            if (i + 1 >= args.size()) return false;
            if (!whole_number(args[++i], 0, &out->obs)) return *fault = number_fault("--obs", 0, args[i]), false;
        } else if (args[i] == "--set") {
            if (i + 1 >= args.size()) return false;
            if (!take_macro(args[++i], out))
                return *fault = "--set takes NAME=VALUE, NAME a macro-variable name (up to 32 of letters, digits "
                                "and _, not beginning with a digit), not '" + args[i] + "'",
                       false;
        } else if (args[i].rfind("--", 0) == 0 && args[i].find_first_of(" \t\r\n") == std::string::npos) {
            // An option has no blank in it; a statement may begin with a "--" comment.
            return false;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return false;
    out->libname = positional[0];
    out->statement = positional[1];
    return true;
}

bool blank(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

bool begins_with_word(const std::string& text, const std::string& keyword) {
    const size_t n = keyword.size();
    if (text.size() <= n || !blank(text[n])) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != keyword[i]) return false;
    return true;
}

// The first character after the blanks and comments ("--" to the end of
// the line, "/* ... */") that begin the statement. A "/*!" comment is
// MariaDB's executable text, no comment.
size_t statement_start(const std::string& statement) {
    size_t at = 0;
    for (;;) {
        while (at < statement.size() && blank(statement[at])) ++at;
        if (statement.compare(at, 2, "--") == 0) {
            const size_t line_end = statement.find('\n', at);
            at = line_end == std::string::npos ? statement.size() : line_end + 1;
        } else if (statement.compare(at, 2, "/*") == 0 && statement.compare(at, 3, "/*!") != 0) {
            const size_t close = statement.find("*/", at + 2);
            at = close == std::string::npos ? statement.size() : close + 2;
        } else {
            return at;
        }
    }
}

// A query without the blanks and comments before its keyword, which is
// followed by one plain blank: the form the driver prepares as a query. The
// driver takes only SELECT and WITH as queries: a VALUES list or a
// parenthesised query is read as the derived table of a SELECT. Any other
// statement goes as given.
std::string as_sent(const std::string& statement, bool* query) {
    const size_t start = statement_start(statement);
    std::string text = statement.substr(start);
    *query = false;
    for (const std::string keyword : {"SELECT", "WITH"}) {
        if (!begins_with_word(text, keyword)) continue;
        text[keyword.size()] = ' ';
        *query = true;
    }
    if (*query) return text;
    if (!(begins_with_word(text, "VALUES") || (!text.empty() && text[0] == '('))) {
        size_t begin = 0;
        while (begin < statement.size() && blank(statement[begin])) ++begin;
        return text.empty() ? text : statement.substr(begin);
    }
    while (!text.empty() && (blank(text.back()) || text.back() == ';')) text.pop_back();
    *query = true;
    return "SELECT * FROM (" + text + ") AS zor_query";
}

int run_query(zor_session& s, const std::string& text, const sql_args& a) {
    read_request request{};
    request.table = text.data();
    request.table_length = static_cast<int32_t>(text.size());
    request.flags = READREQ_PASS_THROUGH;
    table_cursor* cursor = nullptr;
    int32_t rc = s.ops()->open_table(s.vector(), s.library(), &request, &cursor);
    if (rc != 0) return zor_report("sql", rc);
    long long rows = 0;
    int exit_code = print_rows(s, cursor, print_options{a.csv, a.obs}, &rows);
    // The close takes what the later statements of the text answered: their
    // row counts go to the statement log, a failure fails the command.
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    rc = s.ops()->close_table(s.vector(), cursor);
    standin::trace_switch(TRACE_STATEMENT_LOG, false);
    for (const std::string& line : standin::trace_take()) std::printf("%s\n", shown_message(line).c_str());
    std::fflush(stdout);
    if (rc < 0) exit_code = zor_report("sql", rc);
    return exit_code;
}

int run_statement(zor_session& s, const std::string& text) {
    standin::trace_switch(TRACE_STATEMENT_LOG, true);
    const int32_t rc =
        s.ops()->pass_through(s.vector(), s.library(), text.data(), static_cast<int32_t>(text.size()));
    standin::trace_switch(TRACE_STATEMENT_LOG, false);
    (void)load_signal_cancel_off();
    if (rc >= 0) load_signal_state(load_state::committed);
    // Without a trace stream the host keeps the lines: the statement log's,
    // which quote the statement.
    for (const std::string& line : standin::trace_take()) std::printf("%s\n", shown_message(line).c_str());
    // A call's output parameters, as the driver wrote them back, each on a
    // line of its own as the aligned table shows a value.
    for (const std::string& name : standin::macro_written_take()) {
        std::string value;
        if (standin::macro_lookup(name, &value)) std::printf("%s=%s\n", name.c_str(), shown_text(value).c_str());
    }
    std::fflush(stdout);
    if (const int signal = load_signal(); signal != 0) {
        const char* name = signal_name(signal);
        if (rc < 0) {
            zor_report("sql", rc);
            std::fprintf(stderr, "zor: sql: interrupted by %s: the statement did not complete\n", name);
            return 128 + signal;
        }
        std::fprintf(stderr, "zor: sql: %s came after the statement was completed\n", name);
    }
    if (rc < 0) return zor_report("sql", rc);
    // A note (no row matched) is what happened, not a warning.
    if (rc > 0) zor_report(standin::status_message(rc).rfind("NOTE:", 0) == 0 ? "sql" : "sql (warning)", rc);
    return EXIT_OK;
}

}  // namespace

int zor_sql(const std::vector<std::string>& args) {
    sql_args a;
    std::string fault;
    if (!parse(args, &a, &fault)) {
        if (!zor_asks_help(args)) return zor_usage_fault("sql", fault.empty() ? command_line_fault(k_sql_shape, args) : fault);
        std::fputs(k_sql_usage, stdout);
        return EXIT_OK;
    }
    bool query = false;
    lost_connection_outcome("sql", "statement", "whether it took effect is not known; a transaction it did not commit is rolled back");
    const std::string text = as_sent(a.statement, &query);
    if (text.empty()) {
        std::fprintf(stderr, "zor: sql: the statement is empty; give it as the second argument, in quotes\n");
        return EXIT_USAGE;
    }
    // A query changes nothing and ends at once; any other statement is
    // cancelled where it can be, and its end says what became of it.
    if (query) signals_while_reading("sql");
    else signals_for_statement();
    zor_session s;
    if (s.start(a.libname, CONN_USAGE_PASS_THROUGH) != 0) return EXIT_FAILED;
    for (const auto& [name, value] : a.macros) standin::macro_set(name, value);
    (void)standin::macro_written_take();
    return query ? run_query(s, text, a) : run_statement(s, text);
}
