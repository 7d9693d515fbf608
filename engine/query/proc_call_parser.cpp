// The syntax of a stored-procedure call and its macro-variable arguments.
// Every form the parser does not accept ends with a trace line and status
// 0: the text (with the markers written so far) is executed as it stands.
#include <cstring>

#include "engine/core/driver_facts.h"
#include "engine/query/proc_call_internal.h"
#include "engine/query/proc_call_text.h"
#include "records/stmt_state.h"
#include "host/host_objects.h"
#include "host/module_globals.h"

namespace {


// ASCII letters and underscore may start a macro name; digits may follow.
bool name_start(char ch) { return ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool name_char(char ch) { return name_start(ch) || (ch >= '0' && ch <= '9'); }

// Only the space counts, since proc_text_normalise has already turned other white space into
// spaces.
char* skip_blanks(char* p, const char* end) {
    while (p < end && *p == ' ') ++p;
    return p;
}

// list_made turns true once the list hangs on the state, so an abandon before that has nothing to
// release.
struct parse {
    settings_call& c;
    void* hstmt;
    char* text;
    char* end;
    bool list_made = false;

    // Ends the parse without binding: 0, after the trace line.
    template <typename... Args>
    int32_t abandon(const char* format, Args... args) {
        c.trace(format, "SQLSRV", args...);
        return quietly();
    }
    // The step that failed has traced already.
    int32_t quietly() {
        if (list_made) proc_release(c, hstmt);
        return 0;
    }
};

// Lets a helper that answers bool abandon the parse and report false in one return.
template <typename... Args>
bool abandoned(parse& s, const char* format, Args... args) {
    s.abandon(format, args...);
    return false;
}

// The name parts of "name", "schema.name" or "catalog.schema.name"; false
// when the parse was abandoned. A period inside a quoted part is the
// part's own.
bool split_name(parse& s, const char* field, int32_t length, proc_name* name) {
    // There are three slots, but a third period abandons before it is stored. An unclosed quote
    // stops the scan, so no period after it counts.
    int32_t dots[3];
    int32_t count = 0;
    for (int32_t i = 0; i < length; ++i) {
        // For "a.b".c the quoted part is skipped whole; one period counts, at index 5, giving
        // schema a.b and name c.
        if (field[i] == '"') {
            const char* after = proc_quoted_end(field + i, field + length);
            if (!after) break;
            i = static_cast<int32_t>(after - field) - 1;
            continue;
        }
        if (field[i] != '.') continue;
        if (count == 2)
            return abandoned(s, "%s: (6) Exiting duStoredProc_parser(); more than 2 periods seen in procedure name");
        dots[count++] = i;
    }
    const dbms_info* info = s.c.info;
    if (count == 0) {
        if (length > SP_NAME_PART_MAX)
            return abandoned(s, "%s: (12) Exiting duStoredProc_parser() Procedure name is %d characters", length);
        proc_name_part(info, field, length, name->name, &name->name_len);
        return true;
    }
    if (count == 1) {
        // s.p has its period at index 1, so both parts are 1 long; an empty part, as in .p or s.,
        // fails the check.
        const int32_t first = dots[0], second = length - dots[0] - 1;
        if (first < 1 || first > SP_NAME_PART_MAX)
            return abandoned(s, 
                "%s: (10) Exiting duStoredProc_parser() First portion of two part procedure name is %d characters",
                first);
        if (second < 1 || second > SP_NAME_PART_MAX)
            return abandoned(s, 
                "%s: (11) Exiting duStoredProc_parser() Second portion of two part procedure name is %d characters",
                second);
        proc_name_part(info, field, first, name->schema, &name->schema_len);
        proc_name_part(info, field + dots[0] + 1, second, name->name, &name->name_len);
        return true;
    }
    const int32_t first = dots[0], second = dots[1] - dots[0] - 1, third = length - dots[1] - 1;
    if (first < 1 || first > SP_NAME_PART_MAX)
        return abandoned(s, 
            "%s: (7) Exiting duStoredProc_parser() First portion of three part procedure name is %d characters", first);
    if (second < 1 || second > SP_NAME_PART_MAX)
        return abandoned(s, 
            "%s: (8) Exiting duStoredProc_parser() Second portion of three part procedure name is %d characters",
            second);
    if (third < 1 || third > SP_NAME_PART_MAX)
        return abandoned(s, 
            "%s: (9) Exiting duStoredProc_parser() Third portion of three part procedure name is %d characters", third);
    proc_name_part(info, field, first, name->catalog, &name->catalog_len);
    proc_name_part(info, field + dots[0] + 1, second, name->schema, &name->schema_len);
    proc_name_part(info, field + dots[1] + 1, third, name->name, &name->name_len);
    return true;
}

}  // namespace

// out needs room for length plus a zero; every caller here keeps length within SP_NAME_PART_MAX.
void proc_name_part(const dbms_info* info, const char* part, int32_t length, char* out, int32_t* out_length) {
    if (length >= 2 && part[0] == '"' && part[length - 1] == '"') {
        // A doubled quote inside stands for one.
        int32_t n = 0;
        // "a""b" (length 6) gives a"b with length 3.
        for (int32_t i = 1; i < length - 1; ++i) {
            out[n++] = part[i];
            if (part[i] == '"' && part[i + 1] == '"' && i + 1 < length - 1) ++i;
        }
        out[n] = '\0';
        *out_length = n;
        return;
    }
    std::memcpy(out, part, static_cast<size_t>(length));
    out[length] = '\0';
    *out_length = length;
    // 1 raises the case and 2 lowers it; any other value, or no info, leaves the part as typed.
    const int16_t identifier_case = info ? info->identifier_case : 0;
    if (identifier_case == 1) host_call<svc::upcase>(module_host(), out, length);
    else if (identifier_case == 2) host_call<svc::lowcase>(module_host(), out, length);
}

// The entries share the list's own block, so freeing the values and the list is all that is
// needed. The cleared pointer makes a second call do nothing.
void sp_params_free(stmt_ctx* ctx) {
    auto* state = static_cast<stmt_state*>(ctx->state);
    if (!state || !state->sp_params) return;
    sp_param_list* list = state->sp_params;
    if (list->values) pool_free(ctx->pool, list->values, -1, POOL_FREE_UNSIZED);
    pool_free(ctx->pool, list, -1, POOL_FREE_UNSIZED);
    state->sp_params = nullptr;
}

// Also clears the read statement's bound flag, then resets parameters, closes the cursor and
// unbinds columns, ignoring each status.
void proc_release(settings_call& c, void* hstmt) {
    if (c.state && c.state->read_stmt) c.state->read_stmt->flags &= ~READ_PROC_PARAMS_BOUND;
    sp_params_free(c.ctx);
    diag_record quiet{};
    for (const int32_t option : {3 /* SQL_RESET_PARAMS */, 0 /* SQL_CLOSE */, 2 /* SQL_UNBIND */})
        (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, option, c.ctx->statement_number, &quiet);
}

// end is the last usable character, not one past it. The colon under *cursor becomes '?' and the
// name is blanked, so the driver sees a plain marker: ':rc = ' becomes '?   = '.
int32_t duStoredProc_setupParameter(char** cursor, const char* end, sp_param* entry, int32_t position,
                                    sp_param_list* list) {
    const host_vector* hv = module_host();
    const bool tracing = host_trace_on(hv, TRACE_DRIVER);
    char* p = *cursor;
    *p++ = '?';
    while (p <= end && *p == ' ') ++p;
    char* name = p;
    while (p <= end && *p != ' ' && *p != ',' && *p != ')') ++p;
    // The name must end at a blank, comma or ')' no later than end.
    if (p > end) {
        if (tracing)
            host_call<svc::trace_printf>(hv,
                                         "%s: (1) Exiting duStoredProc_setupParameter() Terminating blank, comma, or "
                                         "parenthesis for a ZOR macro variable not found",
                                         "SQLSRV");
        return -1;
    }
    const int32_t length = static_cast<int32_t>(p - name);
    bool legal = length >= 1 && length <= SP_MACRO_NAME_MAX && name_start(name[0]);
    for (int32_t i = 1; legal && i < length; ++i) legal = name_char(name[i]);
    if (!legal) {
        if (tracing)
            host_call<svc::trace_printf>(hv,
                                         "%s: (2) Exiting duStoredProc_setupParameter() A legitimate ZOR macro "
                                         "variable name does not appear after the colon operator",
                                         "SQLSRV");
        return -1;
    }
    std::memcpy(entry->macro_name, name, static_cast<size_t>(length));
    entry->macro_name_len = length;
    entry->position = position;
    entry->kind = SP_KIND_UNDESCRIBED;
    // count grows only on success, so a failed setup leaves its slot unused.
    ++list->count;
    // The cursor then moves past the terminator too, so a following comma or ')' is consumed here.
    std::memset(name, ' ', static_cast<size_t>(length));
    *cursor = p + 1;
    return 0;
}

// Walks the text once: an optional brace, an optional ':rc =', CALL, the name, then the arguments,
// rewriting each :name into a marker in place. Any abandon returns 0; otherwise the result is
// X_ENOMEM, DBU_PROC_NO_SCHEMA or proc_describe_and_bind's status.
int32_t duStoredProc_parser(stmt_ctx* ctx, void* hstmt, char* text, int32_t length) {
    settings_call c(ctx);
    c.trace("%s: Entering routine duStoredProc_parser()", "SQLSRV");
    if (!c.state || !c.state->read_stmt || !text || length <= 0) return 0;
    c.state->read_stmt->flags &= ~READ_PROC_PARAMS_BOUND;
    // A list left by a call that never reached its write-back.
    sp_params_free(ctx);
    // What users type around the call form: line ends, comments and a
    // closing semicolon are blanks to the syntax below.
    if (proc_text_begins_call(text, length)) proc_text_normalise(text, length);
    parse s{c, hstmt, text, text + length};
    char* const end = s.end;

    char* p = skip_blanks(text, end);
    const bool canonical = p < end && *p == '{';
    if (canonical) p = skip_blanks(p + 1, end);

    char* return_colon = nullptr;
    // For ':rc = CALL p(...)', q stops at the blank after rc, steps onto '=', and the '=' check
    // passes. The return name becomes a marker only once the list exists.
    if (p < end && *p == ':') {
        char* q = p + 1;
        while (q < end && *q != ' ' && *q != '=') ++q;
        if (q >= end) return s.abandon("%s: (1) Exiting duStoredProc_parser(): malformed return code syntax");
        ++q;
        if (q >= end) return s.abandon("%s: (1) Exiting duStoredProc_parser(): malformed return code syntax");
        q = skip_blanks(q, end);
        if (q >= end || *q != '=')
            return s.abandon("%s: (1.2) Exiting duStoredProc_parser(): malformed return code syntax");
        return_colon = p;
        p = skip_blanks(q + 1, end);
    }

    // CALL needs five characters including its blank, compared without regard to case.
    if (end - p < 5) return s.abandon("%s: (1.5) Exiting duStoredProc_parser() with return code %d", 0);
    if (host_call<svc::strnicmp>(c.hv, p, "CALL ", 5) != 0)
        return s.abandon("%s: (2) Exiting duStoredProc_parser() with return code %d", 0);
    p = skip_blanks(p + 5, end);
    if (p >= end) return s.abandon("%s: (3) Exiting duStoredProc_parser(). Procedure name missing");

    int32_t commas = 0;
    // Every comma after the name's first character counts, quoted or not, so capacity is an upper
    // bound. CALL p(:a, :b) gives 2 slots, or 3 with a return value.
    for (const char* q = p + 1; q < end; ++q) commas += *q == ',';
    const int32_t capacity = commas + 1 + (return_colon ? 1 : 0);
    const int64_t bytes = static_cast<int64_t>(sizeof(sp_param_list)) + capacity * static_cast<int64_t>(sizeof(sp_param));
    // The header and entries come as one block, with the entries starting right after the header.
    auto* list = static_cast<sp_param_list*>(pool_alloc(ctx->pool, bytes, POOL_ZERO6));
    if (!list) {
        c.trace("%s: (4) Exiting duStoredProc_parser() because of memory allocation problems.", "SQLSRV");
        return X_ENOMEM;
    }
    list->entries = reinterpret_cast<sp_param*>(list + 1);
    list->capacity = capacity;
    c.state->sp_params = list;
    s.list_made = true;

    // The return value takes slot 0 with position 0; arguments are numbered from 1.
    if (return_colon && duStoredProc_setupParameter(&return_colon, end - 1, &list->entries[0], 0, list) != 0)
        return s.quietly();

    char field[SP_NAME_FIELD];
    int32_t name_length = 0;
    // A quoted part runs to its closing quote, blanks and parentheses included.
    const char* quoted_end = nullptr;
    // The name ends at a blank or '(' outside quotes; a quote that never closes is taken as a
    // plain character.
    while (p < end && (quoted_end || (*p != ' ' && *p != '('))) {
        if (name_length == SP_NAME_FIELD - 1)
            return s.abandon("%s: (12) Exiting duStoredProc_parser() Procedure name is %d characters", SP_NAME_FIELD);
        if (!quoted_end && *p == '"') quoted_end = proc_quoted_end(p, end);
        field[name_length++] = *p++;
        if (p == quoted_end) quoted_end = nullptr;
    }
    if (name_length == 0) return s.abandon("%s: (12) Exiting duStoredProc_parser() Procedure name is %d characters", 0);
    proc_name name;
    // split_name has already traced and released on failure.
    if (!split_name(s, field, name_length, &name)) return 0;

    p = skip_blanks(p, end);
    if (p >= end) return s.abandon("%s: (13) Exiting duStoredProc_parser() with return code %d", 0);
    if (*p != '(') return s.abandon("%s: (14) Exiting duStoredProc_parser() No opening parenthesis detected");
    p = skip_blanks(p + 1, end);
    // last is the final non-blank character; with braces it must be '}', and last then moves to
    // the ')' before it. The argument loop stops short of last, so the closing ')' is never part
    // of an argument.
    char* last = end - 1;
    while (last > text && *last == ' ') --last;
    if (canonical) {
        if (*last != '}')
            return s.abandon(
                "%s: (14.5) Exiting duStoredProc_parser() No closing brace detected for ODBC canonical syntax");
        --last;
        while (last > p && *last == ' ') --last;
    }
    if (*last != ')')
        return s.abandon("%s: (15) Exiting duStoredProc_parser() No closing parenthesis detected");

    void* symtab = host_call<svc::symtab_open>(c.hv, c.hv->task);
    if (!symtab) return s.abandon("%s: (16) Exiting duStoredProc_parser() Unable to establish macro source track");

    int32_t argument = 1;
    int32_t arguments = 0;
    // Each pass takes one argument: a quoted literal whole, a :name as a marker, or any other text
    // up to and past the next comma or ')'. For CALL p(1, :x), '1' is skipped, :x gets position 2,
    // and arguments ends at 2 with one entry.
    while (p < last) {
        if (*p == '\'' || *p == '"') {
            // A doubled quote inside is part of the text.
            const char* after = proc_quoted_end(p, last);
            if (!after)
                return s.abandon(*p == '\'' ? "%s: (18) Exiting duStoredProc_parser() Unmatched single quote"
                                            : "%s: (17) Exiting duStoredProc_parser() Unmatched double quote");
            p = const_cast<char*>(after);
        } else if (*p == ':') {
            // The check runs before the slot is written, so entries never run past the block.
            if (list->count >= capacity)
                return s.abandon("%s: (21) Exiting duStoredProc_parser() Too many parameters (more than %d) detected",
                                 capacity);
            if (duStoredProc_setupParameter(&p, last, &list->entries[list->count], argument, list) != 0)
                return s.quietly();
        } else {
            while (p <= last && *p != ',' && *p != ')') ++p;
            ++p;
        }
        ++arguments;
        ++argument;
        if (arguments > capacity)
            return s.abandon("%s: (21) Exiting duStoredProc_parser() Too many parameters (more than %d) detected",
                             capacity);
        p = skip_blanks(p, end);
        if (p < end && *p == ',') p = skip_blanks(p + 1, end);
    }

    list->arguments = arguments;
    // With no :name there is nothing to bind.
    if (list->count == 0) return s.abandon("%s: (22) Exiting duStoredProc_parser() with return code %d", 0);
    // For the DBMS types this mask selects, a name without a schema part refuses the call after
    // releasing the list.
    if ((c.dbms_type() & 0x41) && name.schema_len == 0) {
        proc_release(c, hstmt);
        return DBU_PROC_NO_SCHEMA;
    }
    const int32_t rc = proc_describe_and_bind(c, hstmt, name, symtab);
    // 1 means proc_describe_and_bind abandoned, already traced and released, so the text runs as
    // it stands.
    if (rc == 1) return 0;
    if (rc != 0) return rc;
    c.trace("%s: (40) Exiting duStoredProc_parser() with return code W_OK", "SQLSRV");
    return 0;
}

// Answers true only for SQLSTATE 42809, on a driver with runs_escape_call_as_query, once
// proc_text_plain_call has blanked the braces in place. The caller then sends the rewritten text
// again.
bool proc_call_again_plain(stmt_ctx* ctx, char* text, int32_t length, const char* sqlstate) {
    settings_call c(ctx);
    if (!sqlstate || std::strncmp(sqlstate, "42809", 5) != 0) return false;
    if (!driver_has(c.info, driver_fact::runs_escape_call_as_query)) return false;
    if (!proc_text_plain_call(text, length)) return false;
    c.trace("%s: duStoredProc_parser(): the escape form is refused for a procedure; sent again as CALL", "SQLSRV");
    return true;
}
