// The parameters of a procedure call: laid out in one value buffer from
// their description, bound in the order of the markers and filled from the
// input macro variables. A number goes as the variable's own text once it
// has a number's shape (the data source reads it as its client reads the
// literal, to the last digit); a date, time or datetime as its ISO text; a
// character value whole, or cut at a whole character to a parameter of a
// length the procedure keeps, with a warning; a binary value as its bytes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/driver_facts.h"
#include "engine/query/proc_call_internal.h"
#include "engine/query/proc_call_values.h"
#include "records/stmt_state.h"
#include "host/host_objects.h"
#include "host/number_shape.h"

namespace {

constexpr int32_t SQL_C_CHAR_ = 1, SQL_C_BINARY_ = -2;
constexpr int16_t SQL_VARCHAR_ = 12;
constexpr int32_t PARAM_INPUT = 1, PARAM_INPUT_OUTPUT = 2, PARAM_OUTPUT = 4, RETURN_VALUE = 5;
constexpr int64_t NULL_DATA = -1;
constexpr int32_t MACRO_READ = 78;
constexpr uint32_t DBMS_SQLSERVER_KIND = 0x40;

bool numeric_type(int16_t t) { return (t >= 2 && t <= 8) || (t >= -7 && t <= -5); }
bool binary_type(int16_t t) { return t >= -4 && t <= -2; }
bool long_type(int16_t t) { return t == -1 || t == -4 || t == -10; }

sp_form form_of(int16_t t) {
    if (numeric_type(t)) return sp_form::number;
    if (binary_type(t)) return sp_form::binary;
    if (t == 91 || t == 9) return sp_form::date;
    if (t == 92 || t == 10) return sp_form::time;
    if (t == 93 || t == 11) return sp_form::timestamp;
    return sp_form::text;
}

bool takes_input(const sp_param& e) { return e.param_type == PARAM_INPUT || e.param_type == PARAM_INPUT_OUTPUT; }
bool gives_output(const sp_param& e) { return e.param_type != PARAM_INPUT; }

std::string macro_name_of(const sp_param& e) {
    return std::string(e.macro_name, static_cast<size_t>(e.macro_name_len));
}

// An input macro variable: its text, or not set.
struct input {
    bool set = false;
    std::string text;
};

input read_input(settings_call& c, void* symtab, const sp_param& e) {
    input in;
    char* value = nullptr;
    int32_t length = 0;
    char message[256] = {};
    if (host_call<svc::macro_get>(c.hv, symtab, e.macro_name, e.macro_name_len, &value, &length, MACRO_READ,
                                  message) < 0)
        return in;
    in.set = true;
    if (value && length > 0) in.text.assign(value, static_cast<size_t>(length));
    if (value) host_call<svc::symtab_free_value>(c.hv, symtab, value);
    return in;
}

// A number's text without the blanks around it, as macro variables hold them.
std::string trimmed(const std::string& text) {
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

int32_t round8(int64_t n) { return static_cast<int32_t>((n + 7) / 8 * 8); }

void fill_entry(settings_call& c, sp_param& e, const proc_column& r, const input& in, int32_t* offset) {
    const bool utf8 = host_session_utf8(c.hv);
    e.sql_type = r.data_type;
    e.param_type = r.column_type;
    e.column_size = r.column_size;
    e.decimal_digits = r.decimal_digits;
    e.form = form_of(r.data_type);
    e.kind = e.form == sp_form::number ? SP_KIND_NUMERIC : SP_KIND_CHAR;
    e.fraction_digits = e.form == sp_form::time || e.form == sp_form::timestamp ? r.decimal_digits : 0;
    const size_t n = r.type_name.size() < SP_TYPE_NAME_MAX ? r.type_name.size() : SP_TYPE_NAME_MAX;
    std::memcpy(e.type_name, r.type_name.data(), n);
    e.type_name[n] = '\0';
    const int64_t given = takes_input(e) ? static_cast<int64_t>(in.text.size()) : 0;
    e.bounded = (e.form == sp_form::text || e.form == sp_form::binary) && e.column_size > 0 &&
                !long_type(r.data_type) && !driver_has(c.info, driver_fact::procedure_sizes_are_settings);
    int64_t bytes = 8;
    switch (e.form) {
        case sp_form::number: bytes = std::max<int64_t>(given + 1, SP_NUMBER_TEXT_BYTES); break;
        case sp_form::date:
        case sp_form::time:
        case sp_form::timestamp: bytes = std::max<int64_t>(given + 1, SP_DATETIME_TEXT_BYTES); break;
        case sp_form::text:
            // A bounded text of n characters takes at most 4 n bytes in UTF-8.
            if (e.bounded) bytes = static_cast<int64_t>(e.column_size) * (utf8 ? 4 : 1) + 1;
            else bytes = std::max<int64_t>(given + 1, gives_output(e) ? SP_UNBOUNDED_OUTPUT_BYTES : 8);
            break;
        case sp_form::binary:
            if (e.bounded) bytes = e.column_size;
            else bytes = std::max<int64_t>(given + 1, gives_output(e) ? SP_UNBOUNDED_OUTPUT_BYTES : 8);
            break;
    }
    e.buffer_size = round8(bytes);
    e.value = reinterpret_cast<void*>(static_cast<intptr_t>(*offset));
    *offset += e.buffer_size;
}

// How the parameter is bound: its C type, SQL type, column size and digits.
struct binding {
    int32_t c_type, sql_type;
    uint64_t column_size;
    int32_t digits;
    int64_t buffer_length;
};

binding binding_of(settings_call& c, const sp_param& e) {
    binding b{SQL_C_CHAR_, e.sql_type, static_cast<uint64_t>(e.column_size > 0 ? e.column_size : 1), 0,
              e.buffer_size};
    const auto fraction = [&](uint64_t whole) { return whole + (e.fraction_digits > 0 ? e.fraction_digits + 1 : 0); };
    switch (e.form) {
        case sp_form::number: b.digits = e.decimal_digits; break;
        case sp_form::date: b.column_size = 10; break;
        case sp_form::time:
            b.column_size = fraction(8);
            b.digits = e.fraction_digits;
            break;
        case sp_form::timestamp:
            b.column_size = fraction(19);
            b.digits = e.fraction_digits;
            break;
        case sp_form::text:
            if (!e.bounded) b.column_size = static_cast<uint64_t>(e.buffer_size - 1);
            break;
        case sp_form::binary:
            b.c_type = SQL_C_BINARY_;
            if (!e.bounded) b.column_size = static_cast<uint64_t>(e.buffer_size - 1);
            break;
    }
    // The text goes to the server, which reads it as its client's literal.
    if ((e.form == sp_form::date || e.form == sp_form::time || e.form == sp_form::timestamp) &&
        driver_has(c.info, driver_fact::converts_date_parameters_itself)) {
        b.sql_type = SQL_VARCHAR_;
        b.column_size = static_cast<uint64_t>(e.buffer_size - 1);
        b.digits = 0;
    }
    return b;
}

int32_t bind(settings_call& c, void* hstmt, sp_param& e, int32_t number, int32_t direction, const binding& b) {
    return odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, hstmt, number, direction, b.c_type, b.sql_type,
                                          b.column_size, b.digits, e.value, b.buffer_length, &e.length, &c.diag);
}

template <typename... Args>
int32_t abandon(settings_call& c, void* hstmt, const char* format, Args... args) {
    c.trace(format, "SQLSRV", args...);
    proc_release(c, hstmt);
    return 1;
}

// The bytes of a hex form X'...' (either case, an even count of hex
// digits) into out; false when the text is not that form.
bool hex_form(const std::string& text, std::string* out) {
    const size_t length = text.size();
    if (length < 3 || (text[0] != 'X' && text[0] != 'x') || text[1] != '\'' || text[length - 1] != '\'') return false;
    const auto digit = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    if ((length - 3) % 2 != 0) return false;
    out->clear();
    for (size_t i = 2; i + 1 < length; i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

void put(sp_param& e, const std::string& bytes, bool terminate) {
    auto* target = static_cast<char*>(e.value);
    std::memcpy(target, bytes.data(), bytes.size());
    if (terminate) target[bytes.size()] = '\0';
    e.length = static_cast<int64_t>(bytes.size());
}

// 0 filled; 1 abandoned; a refusal's status.
int32_t fill_number(settings_call& c, void* hstmt, sp_param& e, const input& in) {
    const std::string text = trimmed(in.text);
    if (text.empty() || text == ".") {
        e.length = NULL_DATA;
        return 0;
    }
    if (!number_shape(text)) {
        c.trace("%s: (38) Exiting duStoredProc_parser() with numeric conversion error: %s", "SQLSRV",
                "the value has no number's shape");
        return proc_refuse(c, hstmt, DBU_PROC_PARAMETER,
                           "the macro variable " + macro_name_of(e) + " is not a number: '" + in.text + "'");
    }
    put(e, text, true);
    return 0;
}

void fill_datetime(sp_param& e, const input& in) {
    if (in.text.empty()) {
        e.length = NULL_DATA;
        return;
    }
    std::string iso;
    put(e, proc_iso_input(e.form, in.text.data(), static_cast<int64_t>(in.text.size()), &iso) ? iso : in.text, true);
}

void fill_text(settings_call& c, sp_param& e, const input& in, int32_t number) {
    if (in.text.empty()) {
        e.length = NULL_DATA;
        return;
    }
    const bool utf8 = host_session_utf8(c.hv);
    const int64_t length = static_cast<int64_t>(in.text.size());
    const int64_t characters = e.bounded ? proc_text_characters(utf8, in.text.data(), length) : 0;
    if (!e.bounded || characters <= e.column_size) {
        put(e, in.text, true);
        return;
    }
    const int64_t kept = proc_text_prefix(utf8, in.text.data(), length, e.column_size);
    put(e, in.text.substr(0, static_cast<size_t>(kept)), true);
    c.trace("%s/StoredProc:  parameter %d is a ZOR macro variable truncated to the length of the procedure parm",
            "SQLSRV", number);
    const std::string name = macro_name_of(e);
    host_call<svc::log_printf>(c.hv,
                               "WARNING: Macro variable %s: its %lld characters are cut to the %d the procedure's "
                               "parameter takes.\n",
                               name.c_str(), static_cast<long long>(characters), e.column_size);
}

int32_t fill_binary(settings_call& c, void* hstmt, sp_param& e, const input& in) {
    if (in.text.empty()) {
        e.length = NULL_DATA;
        return 0;
    }
    // X'...' is the hex form; a value that only begins like it is refused,
    // never read in part.
    std::string bytes;
    if (!hex_form(in.text, &bytes)) {
        if (in.text.size() >= 2 && (in.text[0] == 'X' || in.text[0] == 'x') && in.text[1] == '\'')
            return proc_refuse(c, hstmt, DBU_PROC_PARAMETER,
                               "the macro variable " + macro_name_of(e) +
                                   " is no hex form X'...' of an even count of hex digits: '" + in.text + "'");
        bytes = in.text;
    }
    if (static_cast<int64_t>(bytes.size()) > e.buffer_size)
        return proc_refuse(c, hstmt, DBU_PROC_PARAMETER,
                           "the macro variable " + macro_name_of(e) + " holds more bytes than the parameter takes");
    put(e, bytes, false);
    return 0;
}

// 0 bound; 1 abandoned; a refusal's status.
int32_t bind_entry(settings_call& c, void* hstmt, sp_param& e, int32_t number, const input& in) {
    const int32_t direction = e.param_type == RETURN_VALUE ? PARAM_OUTPUT : e.param_type;
    const binding b = binding_of(c, e);
    // An output carries no input: bound as NULL, a driver that reads an
    // OUT parameter's buffer as an input finds nothing to convert.
    e.length = NULL_DATA;
    const int32_t rc = bind(c, hstmt, e, number, direction, b);
    if (!odbc_ok(rc))
        return abandon(c, hstmt,
                       e.form == sp_form::number ? "%s: (29) Exiting duStoredProc_parser() with return code %d"
                                                 : "%s: (30) Exiting duStoredProc_parser() with return code %d",
                       rc);
    if (direction == PARAM_OUTPUT) return 0;
    if (!in.set) {
        if (c.dbms_type() & DBMS_SQLSERVER_KIND) {
            (void)bind(c, hstmt, e, number, PARAM_OUTPUT, b);
            return 0;
        }
        if (e.form == sp_form::number) {
            // Executed with its marker unbound, the call would fail with the
            // driver's words for that, which name nothing the user gave.
            c.trace("%s: (37) Exiting duStoredProc_parser() with return code %d", "SQLSRV", -1);
            return proc_refuse(c, hstmt, DBU_PROC_PARAMETER, "the macro variable " + macro_name_of(e) + " is not set");
        }
        c.trace("%s/StoredProc:  parameter %d is a ZOR macro variable not defined for the procedure IN or INOUT parm",
                "SQLSRV", number);
        // Nothing is known of it: it goes as NULL, never as the bytes of an
        // empty buffer.
        return 0;
    }
    switch (e.form) {
        case sp_form::number: return fill_number(c, hstmt, e, in);
        case sp_form::date:
        case sp_form::time:
        case sp_form::timestamp: fill_datetime(e, in); return 0;
        case sp_form::text: fill_text(c, e, in, number); return 0;
        case sp_form::binary: return fill_binary(c, hstmt, e, in);
    }
    return 0;
}

}  // namespace

int32_t proc_describe_and_bind(settings_call& c, void* hstmt, const proc_name& name, void* symtab) {
    sp_param_list* list = c.state->sp_params;
    std::vector<proc_column> rows;
    int32_t rc = proc_describe(c, hstmt, name, &rows);
    if (rc != 0) return rc;

    // Each input is read once: its length sizes the buffer it goes in.
    std::vector<input> inputs(static_cast<size_t>(list->count));
    int32_t offset = 0;
    for (int32_t i = 0; i < list->count; ++i) {
        sp_param& e = list->entries[i];
        const proc_column* row = nullptr;
        for (const proc_column& r : rows)
            if (r.ordinal == e.position) {
                row = &r;
                break;
            }
        e.param_type = row->column_type;
        if (takes_input(e)) inputs[static_cast<size_t>(i)] = read_input(c, symtab, e);
        fill_entry(c, e, *row, inputs[static_cast<size_t>(i)], &offset);
    }

    list->values = pool_alloc(c.ctx->pool, offset > 0 ? offset : 8, POOL_ZERO6);
    if (!list->values) {
        c.trace("%s: (28) Exiting duStoredProc_parser() because of memory allocation problems.", "SQLSRV");
        proc_release(c, hstmt);
        return X_ENOMEM;
    }
    list->values_size = offset;
    c.state->read_stmt->flags |= READ_PROC_PARAMS_BOUND;

    for (int32_t i = 0; i < list->count; ++i) {
        sp_param& e = list->entries[i];
        e.value = static_cast<char*>(list->values) + reinterpret_cast<intptr_t>(e.value);
        rc = bind_entry(c, hstmt, e, i + 1, inputs[static_cast<size_t>(i)]);
        if (rc != 0) return rc;
    }
    return 0;
}
