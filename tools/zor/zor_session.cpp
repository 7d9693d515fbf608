#include "tools/zor/zor_session.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "records/driver_records.h"
#include "records/option_names.h"
#include "host/status_codes.h"
#include "platform/host/standin.h"
#include "tools/zor/host_values.h"
#include "tools/zor/libname_text.h"
#include "tools/zor/lost_connection.h"
#include "tools/zor/progress.h"
#include "tools/zor/shown_text.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_emulation.h"

namespace {

// A status the catalog has no text for still shows the data source's
// message that the driver set with it.
std::string message_of(int32_t status) {
    std::string text = standin::status_message(status);
    // Only a catalog text starting with "ERROR: Status 0x" is extended: each message parameter
    // longer than four characters is appended after a blank. Any other text is returned unchanged.
    if (text.rfind("ERROR: Status 0x", 0) != 0) return text;
    for (const std::string& value : standin::message_params())
        if (value.size() > 4) text += " " + value;
    return text;
}

// The value of a LIBNAME option as given (empty when it was not).
std::string given_text(const conn_block* library, int entry) {
    const optpair& pair = library->libname_opts;
    // Empty when there is no option table, the entry is past the count, or the option was not
    // given or has no text; a negative length counts as zero.
    if (!pair.driver_table || entry >= pair.driver_count) return {};
    const optentry& e = pair.driver_table[entry];
    if (!e.given || !e.value || !e.value->value.text) return {};
    return std::string(e.value->value.text, static_cast<size_t>(std::max(e.value->value.length, 0)));
}

// DSN=name in a connect string (case ignored, braces taken off).
std::string dsn_in(const std::string& connect_string) {
    size_t at = 0;
    // Scans the fields between semicolons, and the first DSN key wins. For example,
    // "Driver=x;dsn={Sales};UID=u" gives "Sales". A field without '=' is skipped.
    while (at < connect_string.size()) {
        const size_t end = std::min(connect_string.find(';', at), connect_string.size());
        const std::string field = connect_string.substr(at, end - at);
        const size_t equals = field.find('=');
        if (equals != std::string::npos && strcasecmp(field.substr(0, equals).c_str(), "DSN") == 0) {
            std::string name = field.substr(equals + 1);
            // Braces are removed only when the name both starts and ends with one.
            if (name.size() >= 2 && name.front() == '{' && name.back() == '}') name = name.substr(1, name.size() - 2);
            return name;
        }
        at = end + 1;
    }
    return {};
}

}  // namespace

int zor_report(const char* what, int32_t status) {
    zor_progress::clear_shown();
    // What failed may name a key, and the data source's message may quote a
    // value or a name: neither reaches the terminal unescaped.
    const std::string text = message_of(status);
    // Said once, first: later failures of the same lost connection only repeat it.
    static bool lost_said = false;
    // lost_said lasts for the whole process, so the lost-connection line is printed at most once,
    // and only when lost_connection_line gives text.
    if (!lost_said && lost_connection_in(text)) {
        const std::string line = lost_connection_line();
        if (!line.empty()) std::fprintf(stderr, "%s\n", shown_text(line).c_str());
        lost_said = true;
    }
    std::fprintf(stderr, "zor: %s: %s\n", shown_text(what).c_str(), shown_message(text).c_str());
    // The extra line is chosen by the message text alone.
    if (text.find("incompatible rowset") != std::string::npos)
        std::fprintf(stderr, "zor: %s: the SQLite driver changes a row only through a primary key or unique index, "
                             "which this table lacks; an update or delete needs one\n", what);
    // Always EXIT_FAILED, whatever the status; the status itself is not returned.
    return EXIT_FAILED;
}

namespace {

// A login the data source refused, or one without a password: SQLSTATE 28000
// or 28P01, or psqlODBC's 08001 with libpq's text for it.
bool login_refused(const std::string& message) {
    if (message.find("(SQLSTATE 28000") != std::string::npos || message.find("(SQLSTATE 28P01") != std::string::npos)
        return true;
    return message.find("(SQLSTATE 08001") != std::string::npos &&
           (message.find("no password supplied") != std::string::npos ||
            message.find("password authentication failed") != std::string::npos);
}

}  // namespace

void zor_explain_connect_failure(const conn_block* library) {
    // The message is read from the catalog for DBU_CONNECT, and a refused login returns after its
    // own hint, before the IM002 check.
    const std::string message = standin::status_message(DBU_CONNECT);
    if (login_refused(message)) {
        std::fprintf(stderr,
                     "zor: connect: the login was refused: zor gives the driver the password of the file that the "
                     "LIBNAME option PWDFILE= names, else of the file that $ZOR_PASSWORD_FILE names (the first line of "
                     "a file only you can read, chmod 600)\n");
        return;
    }
    // Only an IM002 message leads to naming the data source: the name comes from LIB_DB, else from
    // the DSN in LIB_NOPROMPT's connect string, and may be empty.
    if (message.find("IM002") == std::string::npos) return;
    std::string name = given_text(library, LIB_DB);
    if (name.empty()) name = dsn_in(given_text(library, LIB_NOPROMPT));
    const char* ini = std::getenv("ODBCINI");
    const char* sysini = std::getenv("ODBCSYSINI");
    std::fprintf(stderr,
                 "zor: connect: unixODBC knows no data source '%s' (ODBCINI=%s, ODBCSYSINI=%s); zor sources lists "
                 "the ones it knows\n",
                 name.c_str(), ini ? ini : "not set", sysini ? sysini : "not set");
}

void zor_hint_schema(const engine_interface_ops* ops, dbms_vector* vector, conn_block* library,
                     const std::string& table) {
    constexpr int32_t k_not_found = -12345;
    const size_t dot = table.rfind('.');
    // Needs a dot with text on both sides: "a.b" qualifies, but ".b", "a." and "ab" do not. The
    // last dot splits, so "db.s.t" suggests SCHEMA=db.s.
    if (dot == std::string::npos || dot == 0 || dot + 1 == table.size() || !library) return;
    // The hint is given only when table_exists answers k_not_found; any other answer stays silent.
    if (ops->table_exists(vector, library, table.data(), static_cast<int32_t>(table.size())) != k_not_found) return;
    std::fprintf(stderr,
                 "zor: no table is named '%s': a name is one table's name, and a schema goes in the LIBNAME option "
                 "SCHEMA= (for example 'DB=... SCHEMA=%s' %s)\n",
                 table.c_str(), table.substr(0, dot).c_str(), table.substr(dot + 1).c_str());
}

int zor_tables_named(zor_session& s, conn_block* library, const std::string& table, bool exact_case,
                     bool every_schema) {
    constexpr size_t k_longest = 64;  // what one argument of an "ODBC::" text holds
    // The name is placed inside quotes in the text, so a name that is too long or holds a quote is
    // not asked about and gives -1.
    if (table.size() > k_longest || table.find('\'') != std::string::npos) return -1;
    // For example, "orders" with every_schema gives ODBC::SQLTables('','%','orders','').
    const std::string text = std::string("ODBC::SQLTables('','") + (every_schema ? "%" : "") + "','" + table + "','')";
    read_request request{};
    request.table = text.data();
    request.table_length = static_cast<int32_t>(text.size());
    table_cursor* cursor = nullptr;
    if (s.ops()->open_table(s.vector(), library, &request, &cursor) != 0) return -1;
    const table_desc* t = cursor->ctx->table;
    const table_column* name = nullptr;
    // TABLE_NAME is looked for among the visible columns in any case; without it, no row is read
    // and the answer is -1.
    for (int32_t i = 0; i < t->visible_count && !name; ++i)
        if (t->columns[i].name && t->columns[i].name_length == 10 && strncasecmp(t->columns[i].name, "TABLE_NAME", 10) == 0)
            name = &t->columns[i];
    int found = 0;
    // The first nonzero answer from next_row ends the count, whether it is end of file or a
    // failure.
    while (name && s.ops()->next_row(s.vector(), cursor) == 0) {
        const std::string listed = host_value_text(*name, cursor->current_row);
        if (exact_case ? listed == table : strcasecmp(listed.c_str(), table.c_str()) == 0) ++found;
    }
    (void)s.ops()->close_table(s.vector(), cursor);
    return name ? found : -1;
}

void zor_hint_table_case(zor_session& s, const std::string& libname, const std::string& table) {
    constexpr int16_t k_upper = 1, k_lower = 2;  // SQL_IC_UPPER, SQL_IC_LOWER
    const conn_block* library = s.library();
    const auto* record = library ? static_cast<const dbconstr*>(library->pdbconstr) : nullptr;
    // Without a record or DBMS info, folds is 0, and only upper or lower folding goes on.
    const int16_t folds = record && record->dbms_info ? record->dbms_info->identifier_case : 0;
    if (folds != k_upper && folds != k_lower) return;
    // For example, with lower folding, "Orders" would change and "orders" would not, so only the
    // first can be hidden by folding.
    const bool changed_by_folding = std::any_of(table.begin(), table.end(), [&](char c) {
        return folds == k_lower ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z');
    });
    std::string upper = libname;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The cheap checks come first; the driver is asked only when the name would fold, the options
    // do not mention KEEP_TABLE_NAMES in any case, and then at least one exact-case match must be
    // found.
    if (!changed_by_folding || upper.find("KEEP_TABLE_NAMES") != std::string::npos || zor_tables_named(s, s.library(), table, true, false) <= 0)
        return;
    std::fprintf(stderr,
                 "zor: the data source has a table named '%s' in exactly that case, which it folds in a name "
                 "that is not quoted: give KEEP_TABLE_NAMES=YES in the LIBNAME options to reach it\n",
                 table.c_str());
}

int32_t zor_session::start(const std::string& libname, uint32_t usage) {
    zor_host_start();
    // Set before anything can fail, so the destructor unbinds the emulation and stops the host
    // even after a failed load.
    host_started_ = true;
    // Armed before load_engine, because the bind happens while the engine loads.
    zor_emulation_arm();
    int32_t rc = standin::load_engine("KESTRION", false, &request_, &status_word_, &module_);
    if (rc != 0) {
        report("the engine cannot be registered", rc);
        zor_explain_module_failure();
        return rc;
    }
    // No report here: bind_chosen or zor_emulation_bound has already printed why.
    if (!zor_emulation_bound()) return -1;
    ops_ = engine_ops_of(request_.engine_interface);
    conn_block* first = nullptr;
    return connect(libname, usage, &first);
}

int32_t zor_session::add_library(const std::string& libname, conn_block** out) { return connect(libname, 0, out); }

int32_t zor_session::connect(const std::string& libname, uint32_t usage, conn_block** out) {
    *out = nullptr;
    library_entry entry;
    int32_t rc = zor_library_options(ops_, vector(), libname, &entry.block);
    // -1 returns without a report; any other nonzero status is reported.
    if (rc == -1) return rc;
    if (rc != 0) return report("LIBNAME options", rc);
    // The entry is kept before the connect, so the destructor releases its block even when the
    // connect fails. kept is a reference into the vector and is used only before the next
    // push_back.
    libraries_.push_back(entry);
    library_entry& kept = libraries_.back();
    kept.block->usage = usage;
    rc = ops_->connect_library(vector(), kept.block);
    if (rc != 0) {
        report("connect", rc);
        // A cancelled prompt says only that; an earlier attempt's message
        // is no reason to explain a data source.
        if (rc == DBU_CONNECT) zor_explain_connect_failure(kept.block);
        return rc;
    }
    // Set only on success, so the destructor disconnects only the libraries that connected.
    kept.connected = true;
    *out = kept.block;
    return 0;
}

namespace {

// Process-wide; once set, it is never cleared.
bool g_end_failed = false;

}  // namespace

bool zor_session_end_failed() { return g_end_failed; }

zor_session::~zor_session() {
    // The libraries go in the reverse order of their connects.
    for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) {
        if (it->connected) {
            const int32_t rc = ops_->disconnect_library(vector(), it->block);
            // A refused commit gets an extra line saying the changes were dropped. Any nonzero
            // status is reported, but only a negative one marks the end as failed.
            if (rc == DBU_COMMIT) {
                zor_report("commit at the end of the session", rc);
                std::fprintf(stderr, "zor: the data source refused the commit of the changes made since the last "
                                     "commit and kept none of them\n");
            } else if (rc != 0) {
                zor_report("disconnect", rc);
            }
            if (rc < 0) g_end_failed = true;
        }
        // Every entry's block is released, whether it connected or not.
        ops_->release_library(vector(), it->block);
    }
    // Armed with the host's start, the emulation goes before the engine stops.
    if (host_started_) zor_emulation_unbind();
    // Shut down only when load_engine gave a module.
    if (module_) standin::shutdown_engine(request_.vector, module_);
    // The host's warnings are the user's to see, whether issued from the
    // catalog (values cut to fit a column) or written to the host log (dates
    // the host cannot hold); the log holds both, in order, and the notes of
    // the files a load keeps. They do not change the exit code.
    if (host_started_) {
        // Gathered after the engine's shutdown, so lines logged up to and during it are among
        // those printed.
        take_warnings();
        for (const std::string& text : warnings_) std::fprintf(stderr, "%s\n", shown_message(text).c_str());
        standin::host_stop();
    }
}

void zor_session::take_warnings() {
    for (std::string text : standin::log_take()) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        if (text.rfind("WARNING:", 0) == 0 || text.rfind("NOTE:", 0) == 0) warnings_.push_back(std::move(text));
    }
}

std::string zor_session::take_warning(const std::string& containing) {
    // New log lines are gathered first, so a warning logged just now can be found. Only the first
    // match is removed, and it is not printed at the end.
    take_warnings();
    const auto it = std::find_if(warnings_.begin(), warnings_.end(),
                                 [&](const std::string& w) { return w.find(containing) != std::string::npos; });
    if (it == warnings_.end()) return {};
    std::string text = std::move(*it);
    warnings_.erase(it);
    return text;
}
