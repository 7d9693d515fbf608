// COPY INTO for the Synapse emulation (synapse_copy.h).
#include "platform/emulate/synapse_copy.h"

#include <libpq-fe.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "host/adls_names.h"
#include "platform/host/extensions.h"
#include "platform/host/standin.h"
#include "platform/host/private_files.h"

namespace emulate {
namespace {

// Copies the text with each byte upper-cased through an unsigned char cast, which keeps
// std::toupper defined for bytes above 127; the parser compares keywords through it, so "copy
// into" and "COPY INTO" both match.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Moves *i past whitespace and stops at the end, so *i may come out equal to s.size() but never
// beyond it.
void skip_blanks(std::string_view s, size_t* i) {
    while (*i < s.size() && std::isspace(static_cast<unsigned char>(s[*i]))) ++*i;
}

// A '...' literal at i with its doubled quotes undone.
bool literal_at(std::string_view s, size_t* i, std::string* out) {
    // The blanks are skipped first, so on any return *i has moved at least to the first non-blank;
    // on success it lands just past the closing quote, so 'it''s' yields it's.
    skip_blanks(s, i);
    if (*i >= s.size() || s[*i] != '\'') return false;
    out->clear();
    for (size_t j = *i + 1; j < s.size(); ++j) {
        if (s[j] == '\'') {
            if (j + 1 < s.size() && s[j + 1] == '\'') {
                *out += '\'';
                ++j;
                continue;
            }
            *i = j + 1;
            return true;
        }
        *out += s[j];
    }
    // No closing quote: the result is false, though *out may already hold the characters read.
    return false;
}

bool octal_digit(char c) { return c >= '0' && c <= '7'; }

// A terminator as Synapse reads it: '0x07' hex, '\174' octal, else its
// first character.
char terminator(const std::string& v) {
    // Exactly four characters in either form: "0x09" is read as base 16 from its last two digits,
    // giving 9, and "\174" as base 8 from its three digits.
    if (v.size() == 4 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        return static_cast<char>(std::stoi(v.substr(2), nullptr, 16));
    if (v.size() == 4 && v[0] == '\\' && octal_digit(v[1]) && octal_digit(v[2]) && octal_digit(v[3]))
        return static_cast<char>(std::stoi(v.substr(1), nullptr, 8));
    // Any other value gives only its first character, so "||" gives '|'; an empty value keeps the
    // default ','.
    return v.empty() ? ',' : v[0];
}

std::string local_of(const std::string& url) {
    adls_location at;
    if (!adls_split_url(url, &at)) return {};
    if (!adls_plain_name(at.endpoint) || !adls_plain_name(at.file_system) || !adls_plain_folder(at.path)) return {};
    return standin::ext::filesystem_folder(at.endpoint, at.file_system) + at.path;
}

// A file of the stand-in, plain or gzip (zlib reads either).
bool read_file(const std::string& path, std::string* out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    // gzread returns 0 at a clean end and a negative value on error, so only a clean end counts as
    // read; bytes read before an error stay in *out.
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

// A field as PostgreSQL's CSV takes it: NULL unquoted and empty, else
// quoted; the bytes of a binary column as they are, in the target's hex form.
void csv_field(std::string& line, const std::optional<std::string>& v, bool binary) {
    // An absent value adds nothing, so the field is empty between commas, which PostgreSQL's CSV
    // reads as NULL; a quoted "" stays an empty string.
    if (!v) return;
    if (binary) {
        static constexpr char HEX[] = "0123456789abcdef";
        // Unquoted hex of every byte: the single byte 0x41 becomes \x41.
        line += "\\x";
        for (const char c : *v) {
            line += HEX[static_cast<unsigned char>(c) >> 4];
            line += HEX[static_cast<unsigned char>(c) & 15];
        }
        return;
    }
    line += '"';
    for (char c : *v) {
        line += c;
        // Each quote is doubled inside the surrounding quotes: a"b becomes "a""b".
        if (c == '"') line += '"';
    }
    line += '"';
}

// Why PostgreSQL refused a row's COPY: its message, and the column with
// the value as the row gave it, when it names them.
std::string rejection_reason(const PGresult* r) {
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    std::string why = primary ? primary : "refused";
    const char* context = PQresultErrorField(r, PG_DIAG_CONTEXT);
    const std::string text = context ? context : "";
    const size_t column = text.find(", column ");
    if (text.rfind("COPY ", 0) == 0 && column != std::string::npos) why = text.substr(column + 2) + ": " + why;
    return why;
}

// Drops the trailing newlines and spaces that libpq error messages carry, so the text fits on one
// line of the reasons.
std::string trimmed_message(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The COPY INTO statements running now, each with its server's cancel
// request and its caller's stop mark; guarded by g_running_mutex.
struct running_copy {
    PGcancel* cancel = nullptr;
    const std::atomic<bool>* stop = nullptr;
};
std::mutex g_running_mutex;
std::set<running_copy*> g_running;

// Registers one running load for as long as it lives; the destructor takes it out of the set under
// the lock before freeing the cancel request, so cancel_copy_into, which holds the same lock,
// never reaches a freed request.
class running_registration {
public:
    running_registration(PGconn* conn, const std::atomic<bool>* stop) {
        // PQgetCancel can return null; every use checks for that.
        self_.cancel = PQgetCancel(conn);
        self_.stop = stop;
        std::lock_guard lock(g_running_mutex);
        g_running.insert(&self_);
    }
    ~running_registration() {
        {
            std::lock_guard lock(g_running_mutex);
            g_running.erase(&self_);
        }
        if (self_.cancel) PQfreeCancel(self_.cancel);
    }
    // A null stop pointer means the load can never be marked as cancelled.
    bool cancelled() const { return self_.stop && self_.stop->load(); }

private:
    running_copy self_;
};

// A failed outcome: ok keeps its default and rows stays at its default count.
load_outcome fail(const char* state, std::string message) {
    load_outcome o;
    o.sqlstate = state;
    o.message = std::move(message);
    return o;
}

// The first of the characters at or after `from` that stands outside a
// quoted name ("...", a doubled quote inside), npos when none.
size_t outside_quotes(std::string_view sql, size_t from, const char* characters) {
    bool quoted = false;
    for (size_t k = from; k < sql.size(); ++k) {
        // Toggling on every quote lets a doubled quote close and reopen, so the state after "a""b"
        // is still outside.
        if (sql[k] == '"') quoted = !quoted;  // a doubled quote closes and opens again
        else if (!quoted && sql[k] != 0 && std::strchr(characters, sql[k])) return k;
    }
    return std::string_view::npos;
}

}  // namespace

// Reads the statement left to right: keyword, table, column list, FROM with its literal URLs, then
// optional WITH options; unknown options are read and ignored.
std::optional<copy_into> parse_copy_into(std::string_view sql) {
    size_t i = 0;
    skip_blanks(sql, &i);
    // i never exceeds the size here, so substr clamps a short statement instead of throwing.
    if (upper(sql.substr(i, 9)) != "COPY INTO") return std::nullopt;
    i += 9;
    copy_into c;
    // The column list is required: without a '(' outside quotes the statement is not taken as COPY
    // INTO at all.
    const size_t open = outside_quotes(sql, i, "(");
    if (open == std::string_view::npos) return std::nullopt;
    // Only spaces are trimmed from the table name, not tabs or line ends.
    c.table = std::string(sql.substr(i, open - i));
    while (!c.table.empty() && c.table.front() == ' ') c.table.erase(0, 1);
    while (!c.table.empty() && c.table.back() == ' ') c.table.pop_back();
    const size_t close = outside_quotes(sql, open + 1, ")");
    if (close == std::string_view::npos) return std::nullopt;
    // Columns are split at commas outside quotes and kept as written, blanks included; empty
    // pieces, as in (a,,b), are dropped, and min keeps a comma past the ')' from counting.
    for (size_t p = open + 1; p < close;) {
        const size_t q = std::min(outside_quotes(sql, p, ","), close);
        if (q > p) c.columns.emplace_back(sql.substr(p, q - p));
        p = q + 1;
    }
    i = close + 1;
    skip_blanks(sql, &i);
    if (upper(sql.substr(i, 4)) != "FROM") return std::nullopt;
    i += 4;
    std::string v;
    // URLs are taken while quoted literals follow, commas between them optional; the first thing
    // that is not a literal ends the list.
    while (literal_at(sql, &i, &v)) {
        c.urls.push_back(v);
        skip_blanks(sql, &i);
        if (i < sql.size() && sql[i] == ',') ++i;
    }
    skip_blanks(sql, &i);
    if (upper(sql.substr(i, 4)) == "WITH") {
        // i jumps to the first '(' after WITH; each pass then steps over that '(' or the ','
        // before the next option.
        i = sql.find('(', i);
        while (i != std::string_view::npos && i < sql.size()) {
            ++i;
            skip_blanks(sql, &i);
            size_t k = i;
            while (k < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[k])) || sql[k] == '_')) ++k;
            const std::string key = upper(sql.substr(i, k - i));
            i = k;
            skip_blanks(sql, &i);
            if (i < sql.size() && sql[i] == '=') ++i;
            skip_blanks(sql, &i);
            std::string value;
            // The credential is a parenthesised expression, so everything up to its first ')' is
            // skipped and nothing of it is kept.
            if (key == "CREDENTIAL") {
                i = sql.find(')', i);
                if (i != std::string_view::npos) ++i;
            } else if (!literal_at(sql, &i, &value)) {
                size_t e = i;
                while (e < sql.size() && sql[e] != ',' && sql[e] != ')') ++e;
                value = std::string(sql.substr(i, e - i));
                while (!value.empty() && value.back() == ' ') value.pop_back();
                i = e;
            }
            if (key == "FIELDTERMINATOR") c.delimiter = terminator(value);
            else if (key == "FIELDQUOTE") c.quote = value.empty() ? '"' : value[0];
            else if (key == "FIRSTROW") c.first_row = std::atoi(value.c_str());
            else if (key == "MAXERRORS") c.max_errors = std::atoll(value.c_str());
            else if (key == "ERRORFILE") c.error_file = value;
            // A CREDENTIAL without ')' leaves i at npos, which ends the options.
            if (i == std::string_view::npos) break;
            skip_blanks(sql, &i);
            if (i >= sql.size() || sql[i] != ',') break;
        }
    }
    return c;
}

// A small state machine: `quoted` while inside quotes, `field` empty until a character or an
// opening quote is seen, and `was_quoted` to tell "" apart from nothing. A quote opens only at the
// start of a field; in the middle of one it is data.
bool split_delimited(std::string_view text, char delimiter, char quote,
                     std::vector<std::vector<std::optional<std::string>>>* rows) {
    std::vector<std::optional<std::string>> row;
    std::optional<std::string> field;
    bool quoted = false, was_quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote) {
                    *field += quote;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                *field += c;
            }
            continue;
        }
        if (c == quote && !field) {
            quoted = was_quoted = true;
            field = std::string();
        } else if (c == delimiter || c == '\n') {
            // An unquoted empty field becomes NULL and a quoted one an empty string, so a,,""
            // gives "a", NULL, "".
            row.push_back(was_quoted || (field && !field->empty()) ? field : std::nullopt);
            field.reset();
            was_quoted = false;
            if (c == '\n') {
                rows->push_back(std::move(row));
                row.clear();
            }
        } else if (c != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') {
            if (!field) field = std::string();
            *field += c;
        }
    }
    // Rows of the lines before the unclosed quote have already been appended to *rows.
    if (quoted) return false;
    // A closing newline adds no empty row; text ending in "a," ends with a NULL field.
    if (field || !row.empty()) {
        row.push_back(field);
        rows->push_back(std::move(row));
    }
    return true;
}

// Reads every file before connecting, then loads row by row in one transaction, then either rolls
// back (cancel, too many rejections) or commits and writes the rejected rows.
load_outcome run_copy_into(const pg_target& pg, const copy_into& c, const std::atomic<bool>* stop) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    struct row_place {
        size_t file;   // in c.urls
        size_t line;   // of its file, from 1
    };
    std::vector<row_place> places;
    for (const std::string& url : c.urls) {
        const std::string local = local_of(url);
        std::string text;
        // One unreadable file ends the whole load before any connection is made.
        if (local.empty() || !read_file(local, &text)) return fail("42000", "cannot read the file " + url);
        std::vector<std::vector<std::optional<std::string>>> file_rows;
        if (!split_delimited(text, c.delimiter, c.quote, &file_rows))
            return fail("42000", "an unclosed quote in the file " + url);
        // FIRSTROW=2 starts at index 1 and skips one row per file; numbers are row indexes plus
        // one, so a quoted line break leaves later rows numbered below their physical lines.
        for (size_t k = static_cast<size_t>(c.first_row > 1 ? c.first_row - 1 : 0); k < file_rows.size(); ++k) {
            rows.push_back(std::move(file_rows[k]));
            // The file's index comes from the address of the range-for reference into c.urls.
            places.push_back({static_cast<size_t>(&url - c.urls.data()), k + 1});
        }
    }
    std::string refused;
    PGconn* conn = connect_pg(pg, &refused);
    if (!conn) return fail("08001", refused);
    std::string cols;
    for (size_t k = 0; k < c.columns.size(); ++k) cols += (k ? "," : "") + c.columns[k];
    const std::string copy = "COPY " + c.table + " (" + cols + ") FROM STDIN WITH (FORMAT csv)";
    // The columns that are binary, in the order of the statement's list.
    std::vector<bool> binary;
    // A query that returns no rows, run only to learn the column types in list order; if it fails,
    // binary stays empty and every field goes as text.
    PGresult* shape = PQexec(conn, ("SELECT " + cols + " FROM " + c.table + " WHERE 1 = 0").c_str());
    if (PQresultStatus(shape) == PGRES_TUPLES_OK)
        for (int k = 0; k < PQnfields(shape); ++k) binary.push_back(PQftype(shape, k) == 17);  // bytea
    PQclear(shape);
    // Each row in its own COPY inside one transaction savepoint, so a bad
    // row is rejected alone as Synapse rejects it.
    std::vector<std::string> rejected, reasons;
    std::string first_rejection;  // where the first rejected row lies and why
    size_t first_rejected = 0;
    load_outcome out;
    // Registered before BEGIN so that a cancel can reach the server for the whole transaction.
    running_registration running(conn, stop);
    PQclear(PQexec(conn, "BEGIN"));
    for (const auto& row : rows) {
        // The stop mark is checked once per row, before that row's COPY.
        if (running.cancelled()) break;
        std::string line;
        for (size_t k = 0; k < row.size(); ++k) {
            if (k) line += ',';
            csv_field(line, row[k], k < binary.size() && binary[k]);
        }
        line += '\n';
        PQclear(PQexec(conn, "SAVEPOINT r"));
        PGresult* r = PQexec(conn, copy.c_str());
        const bool started = PQresultStatus(r) == PGRES_COPY_IN;
        std::string message = started ? "" : PQresultErrorMessage(r);
        PQclear(r);
        std::string why;
        if (started) {
            PQputCopyData(conn, line.data(), static_cast<int>(line.size()));
            PQputCopyEnd(conn, nullptr);
            // All results are drained, as libpq needs before the next command; any result that is
            // not COMMAND_OK replaces the message.
            while ((r = PQgetResult(conn)) != nullptr) {
                if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                    message = PQresultErrorMessage(r);
                    why = rejection_reason(r);
                }
                PQclear(r);
            }
        }
        if (message.empty()) {
            PQclear(PQexec(conn, "RELEASE SAVEPOINT r"));
            ++out.rows;
            continue;
        }
        // Rolling back to the savepoint drops only this row, keeping the rows already accepted in
        // the transaction.
        PQclear(PQexec(conn, "ROLLBACK TO SAVEPOINT r"));
        // A COPY that cannot start at all is not a fault of the row, so the whole load ends.
        if (!started) {
            PQclear(PQexec(conn, "ROLLBACK"));
            PQfinish(conn);
            return fail("42S02", message);
        }
        // Fields are joined with the load's delimiter as plain values: NULL adds nothing and no
        // quotes are restored, so "a", NULL, "b" with ',' gives a,,b.
        std::string text;
        for (size_t k = 0; k < row.size(); ++k) {
            if (k) text += c.delimiter;
            if (row[k]) text += *row[k];
        }
        const row_place& at = places[static_cast<size_t>(&row - rows.data())];
        const std::string& url = c.urls[at.file];
        if (rejected.empty()) {
            first_rejected = static_cast<size_t>(&row - rows.data());
            // The first rejection names only the file's last path part after '/'; `why` may be
            // empty.
            first_rejection = "line " + std::to_string(at.line) + " of the data file " +
                              url.substr(url.find_last_of('/') + 1) + ": " + why;
        }
        rejected.push_back(text);
        // Why, row by row: the row of its file (from 1) and the file's URL.
        std::string reason = why.empty() ? trimmed_message(message) : why;
        for (size_t k = 0; k < reason.size(); ++k)
            if (reason[k] == '\n' || reason[k] == '\r') reason.replace(k, 1, reason[k] == '\n' ? "\\n" : "\\r");
        reasons.push_back("Row " + std::to_string(at.line) + ", File '" + url + "': " + reason);
    }
    // A cancel that came during the last row's COPY is seen here too.
    if (running.cancelled()) {
        PQclear(PQexec(conn, "ROLLBACK"));
        PQfinish(conn);
        return fail("57014", "COPY INTO was cancelled; no row was loaded");
    }
    // The count must exceed max_errors, so MAXERRORS=0 fails on any rejected row, and 3 rejections
    // with a limit of 2 fail while 2 do not.
    if (static_cast<int64_t>(rejected.size()) > c.max_errors) {
        PQclear(PQexec(conn, "ROLLBACK"));
        PQfinish(conn);
        // One file holds the rows in the order they were written; in
        // several, the order of the writes is the loader's own.
        if (c.urls.size() == 1) standin::load_refused_row(static_cast<int64_t>(first_rejected));
        return fail("42000", "the load rejected " + std::to_string(rejected.size()) + " rows, more than maxerrors " +
                                 std::to_string(c.max_errors) + "; the first, " + first_rejection);
    }
    // Accepted rows are committed even when some were rejected within the limit.
    PQclear(PQexec(conn, "COMMIT"));
    PQfinish(conn);
    // Error files are written only when rows were rejected and a plain error folder was given;
    // they go under the first URL's endpoint and file system.
    if (!rejected.empty() && !c.error_file.empty() && !c.urls.empty() && adls_plain_folder(c.error_file)) {
        adls_location at;
        adls_split_url(c.urls.front(), &at);
        std::string folder = c.error_file;
        // A leading '/' is added so that "errs" and "/errs" give the same folder.
        if (!folder.starts_with('/')) folder.insert(folder.begin(), '/');
        // Each run's folder is named by the system clock's tick count since its epoch.
        const auto run = std::chrono::system_clock::now().time_since_epoch().count();
        const std::filesystem::path dir = standin::ext::filesystem_folder(at.endpoint, at.file_system) + folder +
                                          "/_rejectedrows/" + std::to_string(run);
        std::string rows, why;
        for (const auto& r : rejected) rows += r + '\n';
        for (const auto& r : reasons) why += r + '\n';
        // The rejected rows are the user's data: owner-only, as every file the storage keeps.
        standin::detail::make_private_dirs(dir.string());
        standin::detail::write_private((dir / "QID1_1_0.Row.Txt").string(), rows);
        standin::detail::write_private((dir / "QID1_1_0.Error.Txt").string(), why);
    }
    // ok while out.rows counts only the accepted rows.
    out.ok = true;
    return out;
}

// Under the registry lock, only loads whose stop pointer equals the given one are cancelled, so a
// null `stop` cancels nothing; PQcancel's result and message are not used.
void cancel_copy_into(const std::atomic<bool>* stop) {
    std::lock_guard lock(g_running_mutex);
    for (running_copy* r : g_running) {
        char why[256];
        // The row's COPY running now stops too; the stop mark ends the rows.
        if (stop && r->stop == stop && r->cancel) (void)PQcancel(r->cancel, why, sizeof why);
    }
}

}  // namespace emulate
