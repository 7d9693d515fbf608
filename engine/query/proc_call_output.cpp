// After the execute of a procedure call, once every result is taken: the
// output parameters and the return value back into their macro variables,
// then the list released. A NULL output is a blank (character) or the
// missing value (number), never what the buffer held before; an output the
// driver could not hand over whole is set so too, with a warning naming it.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/driver_facts.h"
#include "engine/core/settings_call.h"
#include "engine/query/proc_call.h"
#include "engine/query/proc_call_values.h"
#include "records/stmt_state.h"
#include "host/status_codes.h"

namespace {
// The ODBC values for an input parameter, a NULL indicator and an unknown total length; every
// parameter type other than PARAM_INPUT is written back as an output.
constexpr int16_t PARAM_INPUT = 1;
constexpr int64_t NULL_DATA = -1, NO_TOTAL = -4;
constexpr int32_t MACRO_WRITE = 71;
constexpr int32_t RESET_PARAMS = 3, UNBIND = 2;
constexpr int32_t SQL_C_CHAR_ = 1, SQL_C_BINARY_ = -2, SQL_C_DOUBLE_ = 8;
constexpr int16_t SQL_REAL_ = 7;
// These are compared as exact text against a timestamp output, and only on drivers with the
// timestamp_infinity_as_last_second fact.
constexpr char LAST_SECOND[] = "9999-12-31 23:59:59";
constexpr char MINUS_INFINITY[] = "9999-01-01 00:00:00 BC";

// Compares text that need not end in a zero: the lengths must match too, so the last second
// followed by one blank (length 20) is no match.
bool text_is(const char* value, int64_t length, const char* word, size_t word_length) {
    return length == static_cast<int64_t>(word_length) && std::memcmp(value, word, word_length) == 0;
}

// Bytes in the hex form an input takes back: X'4100FF'. A macro variable
// holds text, which a zero byte would end.
std::string hex_form(const char* bytes, int64_t length) {
    // Each byte becomes two upper-case digits, high half first: bytes 0x41 0x00 give X'4100', and
    // no bytes give X''.
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "X'";
    for (int64_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out + "'";
}

// Every write goes to the macro variable the entry names; the host's status and message from each
// set are not read.
struct writer {
    settings_call& c;
    void* symtab;
    const sp_param& e;

    std::string name() const { return std::string(e.macro_name, static_cast<size_t>(e.macro_name_len)); }
    void warn(const std::string& text) const {
        const std::string n = name();
        host_call<svc::log_printf>(c.hv, "WARNING: Output %s: %s\n", n.c_str(), text.c_str());
    }
    void text(const char* value, int64_t length) const {
        char message[256] = {};
        (void)host_call<svc::macro_set_text>(c.hv, symtab, e.macro_name, e.macro_name_len, value,
                                             static_cast<int32_t>(length), MACRO_WRITE, message);
    }
    void number(double value) const {
        char message[256] = {};
        (void)host_call<svc::macro_set_num>(c.hv, symtab, e.macro_name, e.macro_name_len, value, MACRO_WRITE,
                                            message);
    }
    // A numeric output gets the host's missing value, its bit pattern copied into a double; any
    // other output gets one blank rather than empty text.
    void null() const {
        if (e.kind == SP_KIND_NUMERIC) {
            const uint64_t bits = HOST_MISSING_BITS;
            double missing;
            std::memcpy(&missing, &bits, sizeof missing);
            number(missing);
        } else {
            text(" ", 1);
        }
    }
};

// The bytes the driver handed over whole, or -1 when it had more.
int64_t whole_length(const sp_param& e) {
    // Text needs one buffer byte for its terminating zero, binary does not. With buffer_size 11, a
    // text output of length 10 is whole and one of length 11 gives -1, as SQL_NO_TOTAL always
    // does.
    if (e.length == NO_TOTAL) return -1;
    const int64_t room = e.form == sp_form::binary ? e.buffer_size : e.buffer_size - 1;
    return e.length > room ? -1 : e.length;
}

// Money in the server's currency form, as a number: -$1,000.99 is -1000.99.
std::string money_number(const char* text, int64_t length) {
    // Only dollar signs and commas are dropped; any other symbol stays and is left for the number
    // parse to refuse.
    std::string out;
    for (int64_t i = 0; i < length; ++i)
        if (text[i] != '$' && text[i] != ',') out += text[i];
    return out;
}

void write_number(const writer& w, const char* text, int64_t length) {
    std::string money;
    // The money rewrite runs only for a whole, non-empty value of type money.
    if (length > 0 && std::strcmp(w.e.type_name, "money") == 0 &&
        driver_has(w.c.info, driver_fact::describes_money_as_float_10)) {
        money = money_number(text, length);
        text = money.data();
        length = static_cast<int64_t>(money.size());
    }
    double value = 0;
    const auto r = std::from_chars(text, text + length, value);
    // The whole text must parse as one finite double: '12abc' stops early, 'inf' is not finite,
    // and from_chars takes no leading blank or plus sign. Each of these becomes the missing value
    // with a warning that names the text; a cut value (length -1) gets the room-size warning
    // instead.
    if (length < 0 || r.ec != std::errc() || r.ptr != text + length || !std::isfinite(value)) {
        w.warn(length < 0 ? "the number's text is longer than its " + std::to_string(w.e.buffer_size - 1) +
                                " bytes of room: set as missing."
                          : "'" + std::string(text, static_cast<size_t>(length)) +
                                "' is no number the host holds: set as missing.");
        w.null();
        return;
    }
    w.number(value);
}

void write_character(const writer& w, const char* value, int64_t length) {
    const sp_param& e = w.e;
    // A binary value keeps the full room. Text keeps the length proc_text_whole returns for that
    // room, given the session's UTF-8 flag.
    if (length < 0) {
        // The driver had more than the room: the whole characters that fit.
        const int64_t room = e.form == sp_form::binary ? e.buffer_size : e.buffer_size - 1;
        length = e.form == sp_form::binary ? room : proc_text_whole(host_session_utf8(w.c.hv), value, room, room);
        w.warn("cut to its first " + std::to_string(length) + " bytes; the driver had " +
               (e.length == NO_TOTAL ? std::string("more") : std::to_string(e.length)) + ".");
    }
    // Binary goes out in hex form so zero bytes survive in the macro variable's text.
    if (e.form == sp_form::binary) {
        const std::string hex = hex_form(value, length);
        w.text(hex.data(), static_cast<int64_t>(hex.size()));
        return;
    }
    if (e.form == sp_form::date || e.form == sp_form::time || e.form == sp_form::timestamp) {
        // A value that proc_iso_output_part_zero flags, or minus infinity on such drivers, is
        // written as a NULL output would be. The last second is kept but warned about, since plus
        // infinity reads the same.
        const bool psql_infinities =
            e.form == sp_form::timestamp && driver_has(w.c.info, driver_fact::timestamp_infinity_as_last_second);
        if (proc_iso_output_part_zero(e.form, value, length) ||
            (psql_infinities && text_is(value, length, MINUS_INFINITY, sizeof MINUS_INFINITY - 1))) {
            w.warn("the driver hands its value over as '" + std::string(value, static_cast<size_t>(length)) +
                   "', which is no date: set as a NULL output is.");
            w.null();
            return;
        }
        if (psql_infinities && text_is(value, length, LAST_SECOND, sizeof LAST_SECOND - 1))
            w.warn("9999-12-31 23:59:59 set as such; the driver hands a timestamp 'infinity' over as the same value.");
    }
    w.text(value, length);
}

void write_back(settings_call& c, void* symtab, const sp_param& e) {
    const writer w{c, symtab, e};
    // NULL is checked first so the buffer's contents are never read. A REAL bound as a double is
    // copied out as is, and only after that does the length decide between cut and whole.
    if (e.length == NULL_DATA) {
        w.null();
        return;
    }
    const auto* value = static_cast<const char*>(e.value);
    if (e.output_double) {
        double number;
        std::memcpy(&number, value, sizeof number);
        w.number(number);
        return;
    }
    const int64_t length = whole_length(e);
    if (e.form == sp_form::number) write_number(w, value, length);
    else write_character(w, value, length);
}

}  // namespace

bool proc_outputs_in_row(stmt_ctx* ctx) {
    settings_call c(ctx);
    const sp_param_list* list = c.state ? c.state->sp_params : nullptr;
    if (!list || !list->values || !driver_has(c.info, driver_fact::outputs_null_only_in_their_row)) return false;
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i].param_type != PARAM_INPUT) return true;
    return false;
}

void proc_output_row_take(stmt_ctx* ctx, void* hstmt, int16_t columns) {
    settings_call c(ctx);
    sp_param_list* list = c.state ? c.state->sp_params : nullptr;
    if (!list || !list->values) return;
    int32_t outputs = 0;
    for (int32_t i = 0; i < list->count; ++i) outputs += list->entries[i].param_type != PARAM_INPUT;
    // Only a result with exactly one column per output is taken; otherwise nothing is bound or
    // fetched.
    if (outputs != columns) return;
    diag_record quiet{};
    int32_t column = 0;
    bool bound = true;
    const bool reals_whole = driver_has(c.info, driver_fact::writes_reals_with_6_digits);
    // Outputs bind to columns in entry order and inputs are skipped: with input, output, output,
    // the second and third entries get columns 1 and 2. Binding stops at the first failure.
    for (int32_t i = 0; i < list->count && bound; ++i) {
        sp_param& e = list->entries[i];
        if (e.param_type == PARAM_INPUT) continue;
        e.output_double = reals_whole && e.sql_type == SQL_REAL_;
        const int32_t c_type = e.output_double ? SQL_C_DOUBLE_ : e.form == sp_form::binary ? SQL_C_BINARY_ : SQL_C_CHAR_;
        bound = odbc_ok(odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, hstmt, ++column, c_type, e.value,
                                                 e.buffer_size, &e.length, &quiet));
    }
    // Cut values come with SQL_SUCCESS_WITH_INFO and their whole length.
    if (bound && odbc_ok(odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, ctx, hstmt, &quiet))) {
        list->outputs_from_row = true;
    } else {
        // The buffers keep what the driver wrote as parameters: text.
        for (int32_t i = 0; i < list->count; ++i) list->entries[i].output_double = false;
    }
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, UNBIND, ctx->statement_number, &quiet);
}

// Writes each output back, then resets the parameters and frees the list whatever happened, so the
// list never outlives this call. A failed symbol-table open still releases and returns X_ENOMEM.
int32_t duStoredProcOutputParameters(stmt_ctx* ctx, void* hstmt) {
    settings_call c(ctx);
    c.trace("%s: Entering routine duStoredProcOutputParameters()", "SQLSRV");
    sp_param_list* list = c.state ? c.state->sp_params : nullptr;
    int32_t status = 0;
    if (list && list->count != 0) {
        void* symtab = host_call<svc::symtab_open>(c.hv, c.hv->task);
        if (!symtab) status = X_ENOMEM;
        for (int32_t i = 0; symtab && list->values && i < list->count; ++i) {
            const sp_param& e = list->entries[i];
            if (e.param_type != PARAM_INPUT) write_back(c, symtab, e);
        }
    }
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, RESET_PARAMS, ctx->statement_number, &quiet);
    sp_params_free(ctx);
    if (status == 0) c.trace("%s: (7) Exiting duStoredProcOutputParameters() with return code W_OK", "SQLSRV");
    return status;
}

// Does the same reset and free as above, with nothing written back.
void sp_params_release(stmt_ctx* ctx, void* hstmt) {
    settings_call c(ctx);
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, RESET_PARAMS, ctx->statement_number, &quiet);
    sp_params_free(ctx);
}
