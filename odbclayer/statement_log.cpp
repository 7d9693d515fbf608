// The statement log: numbered "Prepared:" and "Executed:" entries in the
// host log, in a full form (statement_log) and a brief one
// (statement_log_brief), with repeated executions kept quiet under
// quiet_repeats. The entry number is engine-wide and only grows.
#include <cstring>

#include "records/stmt_state.h"
#include "odbclayer/sql_submit.h"
#include "odbclayer/trace_frame.h"

namespace {

constexpr char WORD_PREPARED[] = "Prepared:";
constexpr char WORD_EXECUTED[] = "Executed:";
constexpr char PREPARED_STATEMENT[] = "Prepared statement";

// The number printed in an entry is read here before the entry is written; advance_log_seq moves
// it on afterwards, so an entry and its advance are separate steps on the shared counter.
int32_t log_seq(const submit_scope& scope) { return stmt_log_counter(scope.vector).load(); }
void advance_log_seq(const submit_scope& scope) { stmt_log_counter(scope.vector).fetch_add(1); }

stmt_state* state_of(const submit_scope& scope) { return static_cast<stmt_state*>(scope.ctx->state); }

// The read statement's SQL text, when the open has one.
bool read_statement_text(const submit_scope& scope, const char** text, int32_t* length) {
    const stmt_state* state = state_of(scope);
    const stmt_rec* read = state ? state->read_stmt : nullptr;
    // False when there is no state, no read statement, a null text or a length of 0 or less.
    if (!read || !read->sql.text || read->sql.length <= 0) return false;
    *text = read->sql.text;
    *length = read->sql.length;
    return true;
}

bool begins_with(const char* text, int32_t length, const char* word) {
    const size_t n = std::strlen(word);
    // A case-sensitive byte match on the first strlen(word) bytes: "CREATE" needs a length of at
    // least 6, and a null text never matches.
    return text && length >= 0 && static_cast<size_t>(length) >= n && std::memcmp(text, word, n) == 0;
}

// Every entry is four lines: a blank line, the head, the text line and a
// blank line. The text line prints `text` within its length.
void entry_head(const submit_scope& scope, const char* word) {
    trace_print(" ");
    trace_print("%s_%d: %s on connection %d", TRACE_PREFIX, log_seq(scope), word, scope.conn->connection_number);
}

void entry_text(const submit_scope& scope, const char* word, const char* text, int32_t length) {
    entry_head(scope, word);
    // A null text prints as an empty line, so the entry still has its four lines.
    trace_print("%.*s", length, text ? text : "");
    trace_print(" ");
}

// The text followed by the number of the statement's "Prepared:" entry, when
// it has one.
void entry_with_prepared_seq(const submit_scope& scope, const char* text, int32_t length) {
    entry_head(scope, WORD_EXECUTED);
    // A prepared_seq of 0 means no "Prepared:" entry was numbered; otherwise the line ends with
    // the prefix and that number, for example "Prepared statement <prefix>_12".
    if (scope.ctx->prepared_seq != 0)
        trace_print("%.*s %s_%d", length, text, TRACE_PREFIX, scope.ctx->prepared_seq);
    else
        trace_print("%.*s", length, text);
    trace_print(" ");
}

void repeats_suppressed_line() {
    trace_print("%s: Remaining Execute messages will be suppressed from the log due to the setting of "
                "ZORTRACE=',,,b'",
                TRACE_PREFIX);
}

}  // namespace

// Only the full log writes this entry. Its number goes into prepared_seq so that later "Executed:"
// entries can refer back to it.
void log_prepare_before(const submit_scope& scope, const char* text, int32_t length) {
    if (!trace_switch_on(TRACE_STATEMENT_LOG)) return;
    entry_text(scope, WORD_PREPARED, text, statement_length(text, length));
    scope.ctx->prepared_seq = log_seq(scope);
    advance_log_seq(scope);
}

void log_prepare_after(const submit_scope& scope, int32_t rc, const char* text, int32_t length) {
    // Only a prepare that failed (rc not 0), under the brief log, and only when the open has a
    // read statement text. The entry shows the prepared text itself, not the read text.
    if (rc == 0 || !trace_switch_on(TRACE_STATEMENT_LOG_BRIEF)) return;
    const char* read_text;
    int32_t read_length;
    if (!read_statement_text(scope, &read_text, &read_length)) return;
    entry_text(scope, WORD_PREPARED, text, statement_length(text, length));
    // With the full log also on, log_prepare_before has already set prepared_seq and advanced the
    // counter, so it is not done twice.
    if (trace_switch_on(TRACE_STATEMENT_LOG)) return;
    scope.ctx->prepared_seq = log_seq(scope);
    advance_log_seq(scope);
}

void log_execute(const submit_scope& scope) {
    const bool full = trace_switch_on(TRACE_STATEMENT_LOG);
    const bool brief = trace_switch_on(TRACE_STATEMENT_LOG_BRIEF);
    if (!full && !brief) return;

    stmt_state* state = state_of(scope);
    // exec_count counts every execute. Without the brief log, the second and later executes write
    // no entry but still advance the number. The note appears once, at the second execute and only
    // under the full log. For example: k=0 logs, k=1 notes, k=2 is silent.
    if (trace_switch_on(TRACE_QUIET_REPEATS) && state) {
        const int32_t k = state->exec_count;
        state->exec_count = k + 1;
        if (k > 0 && !brief) {
            if (k + 1 == 2 && full) repeats_suppressed_line();
            advance_log_seq(scope);
            return;
        }
    }
    // The brief log shows the read text, but skips it when it begins with "SELECT * "; the full
    // log shows only the fixed words.
    if (brief) {
        const char* text;
        int32_t length;
        if (read_statement_text(scope, &text, &length) && !begins_with(text, length, "SELECT * "))
            entry_with_prepared_seq(scope, text, length);
    } else {
        entry_with_prepared_seq(scope, PREPARED_STATEMENT, static_cast<int32_t>(sizeof(PREPARED_STATEMENT) - 1));
    }
    // The number advances even when the brief log wrote nothing.
    advance_log_seq(scope);
}

void log_execdirect(const submit_scope& scope, const char* text, int32_t length, const char* display,
                    int32_t display_length) {
    const bool full = trace_switch_on(TRACE_STATEMENT_LOG);
    const bool brief = trace_switch_on(TRACE_STATEMENT_LOG_BRIEF);
    if (!full && !brief) return;
    // The brief log alone records only statements whose actual text, not the display text, begins
    // with CREATE or INSERT.
    if (!full) {
        const int32_t bytes = statement_length(text, length);
        if (!begins_with(text, bytes, "CREATE") && !begins_with(text, bytes, "INSERT")) return;
    }
    const int32_t shown = statement_length(display, display_length);
    // The brief log takes precedence over the full log, and quiet_repeats never applies to it
    // here.
    if (brief) {
        entry_text(scope, WORD_EXECUTED, display, shown);
        advance_log_seq(scope);
        return;
    }
    stmt_state* state = state_of(scope);
    if (trace_switch_on(TRACE_QUIET_REPEATS) && state) {
        // direct_exec_count is kept apart from exec_count, so the repeats of prepared executes and
        // of direct executes are counted separately.
        const int32_t k = state->direct_exec_count;
        state->direct_exec_count = k + 1;
        if (k > 0) {
            if (k + 1 == 2) repeats_suppressed_line();
            advance_log_seq(scope);
            return;
        }
    }
    entry_text(scope, WORD_EXECUTED, display, shown);
    advance_log_seq(scope);
}
