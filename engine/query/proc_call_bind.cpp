// The parameters of a procedure call: described with SQLProcedureColumns
// (the driver's own name parts escaped for the pattern arguments), laid out
// in one value buffer, bound in the order of the markers and filled from
// the input macro variables.
#include <cstring>
#include <string>

#include "engine/query/proc_call_internal.h"
#include "engine/query/search_pattern.h"
#include "records/stmt_state.h"
#include "host/host_objects.h"

namespace {

constexpr int32_t SQL_C_CHAR_ = 1, SQL_C_SHORT_ = 5, SQL_C_LONG_ = 4, SQL_C_DOUBLE_ = 8, SQL_C_BINARY_ = -2;
constexpr int32_t PARAM_INPUT = 1, PARAM_INPUT_OUTPUT = 2, PARAM_OUTPUT = 4, RETURN_VALUE = 5;
constexpr int16_t PARAM_TYPE_UNKNOWN = 0, RESULT_COL = 3;
constexpr int64_t NULL_DATA = -1;
constexpr int32_t MACRO_READ = 78;
constexpr uint32_t DBMS_SQLSERVER_KIND = 0x40;

bool numeric_type(int16_t t) { return (t >= 2 && t <= 8) || (t >= -7 && t <= -5); }
// BINARY, VARBINARY, LONGVARBINARY: the value's bytes go as they are.
bool binary_type(int16_t t) { return t >= -4 && t <= -2; }

bool missing(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return ((bits >> 52) & 0x7FF) == 0x7FF;
}

// The longest prefix of at most `limit` bytes that ends on a whole
// character of the session encoding.
int32_t whole_characters(const host_vector* hv, const char* text, int32_t limit) {
    if (!host_session_utf8(hv)) return limit;
    int32_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

struct describe_row {
    int16_t column_type = 0, data_type = 0, decimal_digits = 0;
    int32_t column_size = 0, ordinal = 0;
    int64_t ind_type = 0, ind_data = 0, ind_size = 0, ind_digits = 0, ind_ordinal = 0;
};

template <typename... Args>
int32_t abandon(settings_call& c, void* hstmt, const char* format, Args... args) {
    c.trace(format, "SQLSRV", args...);
    proc_release(c, hstmt);
    return 1;
}

// The call cannot take an input: the list released, nothing executed, and
// the status names the macro variable.
int32_t refuse(settings_call& c, void* hstmt, const std::string& why) {
    proc_release(c, hstmt);
    host_call<svc::set_msg_params>(c.hv, 1, why.data(), static_cast<int32_t>(why.size()));
    return DBU_PROC_PARAMETER;
}

std::string macro_name_of(const sp_param& e) {
    return std::string(e.macro_name, static_cast<size_t>(e.macro_name_len));
}

// The value of the macro variable as it was set, for a message; empty when unset.
std::string macro_text(settings_call& c, void* symtab, const sp_param& e) {
    char* value = nullptr;
    int32_t length = 0;
    char message[256] = {};
    if (host_call<svc::macro_get>(c.hv, symtab, e.macro_name, e.macro_name_len, &value, &length, MACRO_READ,
                                  message) < 0)
        return {};
    std::string text = value && length > 0 ? std::string(value, static_cast<size_t>(length)) : std::string();
    if (value) host_call<svc::symtab_free_value>(c.hv, symtab, value);
    return text;
}

int32_t bind_result_columns(settings_call& c, void* hstmt, describe_row& r) {
    struct column {
        int32_t number, c_type;
        void* target;
        int64_t bytes;
        int64_t* indicator;
    } const columns[] = {
        {5, SQL_C_SHORT_, &r.column_type, 2, &r.ind_type},   {6, SQL_C_SHORT_, &r.data_type, 2, &r.ind_data},
        {8, SQL_C_LONG_, &r.column_size, 4, &r.ind_size},    {10, SQL_C_SHORT_, &r.decimal_digits, 2, &r.ind_digits},
        {18, SQL_C_LONG_, &r.ordinal, 4, &r.ind_ordinal},
    };
    for (const column& k : columns) {
        const int32_t rc = odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, hstmt, k.number, k.c_type, k.target, k.bytes,
                                                    k.indicator, &c.diag);
        if (!odbc_ok(rc)) return rc;
    }
    return 0;
}

// The input value's length of a character parameter, for a buffer that
// must fit it; 0 when it has none.
int32_t input_length(settings_call& c, void* symtab, const sp_param& e) {
    char* value = nullptr;
    int32_t length = 0;
    char message[256] = {};
    if (host_call<svc::macro_get>(c.hv, symtab, e.macro_name, e.macro_name_len, &value, &length, MACRO_READ,
                                  message) < 0)
        return 0;
    host_call<svc::symtab_free_value>(c.hv, symtab, value);
    return length;
}

void fill_entry(settings_call& c, void* symtab, sp_param& e, const describe_row& r, int32_t* offset) {
    e.sql_type = r.data_type;
    e.param_type = r.column_type;
    e.column_size = r.ind_size == NULL_DATA ? 0 : r.column_size;
    e.decimal_digits = r.ind_digits == NULL_DATA ? 0 : r.decimal_digits;
    if (numeric_type(r.data_type)) {
        e.kind = SP_KIND_NUMERIC;
        e.buffer_size = 8;
    } else {
        e.kind = SP_KIND_CHAR;
        if (e.column_size <= 0) {
            // The driver gave no size: room for the value, however long.
            int32_t wanted = SP_UNSIZED_TEXT_BYTES;
            if (e.param_type == PARAM_INPUT || e.param_type == PARAM_INPUT_OUTPUT) {
                const int32_t given = input_length(c, symtab, e);
                if (given > wanted) wanted = given;
            }
            e.column_size = wanted;
        }
        e.buffer_size = ((e.column_size + 8) / 8) * 8;
    }
    e.value = reinterpret_cast<void*>(static_cast<intptr_t>(*offset));
    *offset += e.buffer_size;
}

int32_t bind(settings_call& c, void* hstmt, sp_param& e, int32_t number, int32_t direction, int32_t c_type,
             int64_t buffer_length) {
    return odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, hstmt, number, direction, c_type,
                                          static_cast<int32_t>(e.sql_type), static_cast<uint64_t>(e.column_size),
                                          static_cast<int32_t>(e.decimal_digits), e.value, buffer_length, &e.length,
                                          &c.diag);
}

// 0 bound; 1 abandoned.
int32_t bind_numeric(settings_call& c, void* hstmt, void* symtab, sp_param& e, int32_t number, int32_t direction) {
    e.length = 8;
    int32_t rc = bind(c, hstmt, e, number, direction, SQL_C_DOUBLE_, 8);
    if (!odbc_ok(rc)) return abandon(c, hstmt, "%s: (29) Exiting duStoredProc_parser() with return code %d", rc);
    if (direction == PARAM_OUTPUT) return 0;
    char message[256] = {};
    auto* value = static_cast<double*>(e.value);
    rc = host_call<svc::macro_get_num>(c.hv, symtab, e.macro_name, e.macro_name_len, value, MACRO_READ, message);
    if (rc < 0) {
        if (c.dbms_type() & DBMS_SQLSERVER_KIND) {
            (void)bind(c, hstmt, e, number, PARAM_OUTPUT, SQL_C_DOUBLE_, 8);
            return 0;
        }
        // Executed with its marker unbound, the call would fail with the
        // driver's words for that, which name nothing the user gave.
        c.trace("%s: (37) Exiting duStoredProc_parser() with return code %d", "SQLSRV", rc);
        return refuse(c, hstmt, "the macro variable " + macro_name_of(e) + " is not set");
    }
    if (missing(*value)) {
        if (message[0] != '\0') {
            c.trace("%s: (38) Exiting duStoredProc_parser() with numeric conversion error: %s", "SQLSRV", message);
            return refuse(c, hstmt,
                          "the macro variable " + macro_name_of(e) + " is not a number: '" + macro_text(c, symtab, e) +
                              "'");
        }
        e.length = NULL_DATA;
    }
    return 0;
}

// The bytes of a hex form X'...' (either case, an even count of hex
// digits) into out; false when the text is not that form.
bool hex_form(const char* text, int32_t length, std::string* out) {
    if (length < 3 || (text[0] != 'X' && text[0] != 'x') || text[1] != '\'' || text[length - 1] != '\'') return false;
    const auto digit = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    const int32_t digits = length - 3;
    if (digits % 2 != 0) return false;
    out->clear();
    for (int32_t i = 2; i < length - 1; i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

int32_t bind_character(settings_call& c, void* hstmt, void* symtab, sp_param& e, int32_t number, int32_t direction) {
    e.length = e.column_size;
    // A binary parameter takes the bytes themselves: bound as characters,
    // the driver would read them as hex digits and keep what it could.
    const bool binary = binary_type(e.sql_type);
    const int32_t c_type = binary ? SQL_C_BINARY_ : SQL_C_CHAR_;
    const int64_t buffer_length = binary ? e.column_size : e.column_size + 1;
    const int32_t rc = bind(c, hstmt, e, number, direction, c_type, buffer_length);
    if (!odbc_ok(rc)) return abandon(c, hstmt, "%s: (30) Exiting duStoredProc_parser() with return code %d", rc);
    if (direction == PARAM_OUTPUT) return 0;
    char* value = nullptr;
    int32_t length = 0;
    char message[256] = {};
    if (host_call<svc::macro_get>(c.hv, symtab, e.macro_name, e.macro_name_len, &value, &length, MACRO_READ,
                                  message) < 0) {
        if (c.dbms_type() & DBMS_SQLSERVER_KIND) {
            (void)bind(c, hstmt, e, number, PARAM_OUTPUT, c_type, buffer_length);
            return 0;
        }
        c.trace("%s/StoredProc:  parameter %d is a ZOR macro variable not defined for the procedure IN or INOUT parm",
                "SQLSRV", number);
        // Nothing is known of it: it goes as NULL, never as the bytes of an
        // empty buffer.
        e.length = NULL_DATA;
        return 0;
    }
    auto* target = static_cast<char*>(e.value);
    std::string bytes;
    if (binary && value && length > 0) {
        // X'...' is the hex form; a value that only begins like it is refused,
        // never read in part.
        if (hex_form(value, length, &bytes)) {
            host_call<svc::symtab_free_value>(c.hv, symtab, value);
            value = nullptr;
            if (static_cast<int64_t>(bytes.size()) > e.column_size)
                return refuse(c, hstmt,
                              "the macro variable " + macro_name_of(e) + " holds more bytes than the parameter takes");
            std::memcpy(target, bytes.data(), bytes.size());
            e.length = static_cast<int64_t>(bytes.size());
            return 0;
        }
        if (length >= 2 && (value[0] == 'X' || value[0] == 'x') && value[1] == '\'') {
            const std::string given(value, static_cast<size_t>(length));
            host_call<svc::symtab_free_value>(c.hv, symtab, value);
            return refuse(c, hstmt,
                          "the macro variable " + macro_name_of(e) + " is no hex form X'...' of an even count of hex "
                          "digits: '" + given + "'");
        }
        if (length > e.column_size) {
            host_call<svc::symtab_free_value>(c.hv, symtab, value);
            return refuse(c, hstmt,
                          "the macro variable " + macro_name_of(e) + " holds more bytes than the parameter takes");
        }
    }
    if (!value || length <= 0) {
        e.length = NULL_DATA;
    } else if (length > e.column_size) {
        const int32_t kept = whole_characters(c.hv, value, e.column_size);
        std::memcpy(target, value, static_cast<size_t>(kept));
        target[kept] = '\0';
        e.length = kept;
        c.trace("%s/StoredProc:  parameter %d is a ZOR macro variable truncated to the length of the procedure parm",
                "SQLSRV", number);
    } else {
        std::memcpy(target, value, static_cast<size_t>(length));
        if (!binary) target[length] = '\0';
        e.length = length;
    }
    if (value) host_call<svc::symtab_free_value>(c.hv, symtab, value);
    return 0;
}

}  // namespace

int32_t proc_describe_and_bind(settings_call& c, void* hstmt, const proc_name& name, void* symtab) {
    sp_param_list* list = c.state->sp_params;
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, 0, c.ctx->statement_number, &quiet);
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, 2, c.ctx->statement_number, &quiet);

    // Schema and procedure name are pattern arguments: their "_" and "%"
    // are the name's own characters.
    const std::string escape = search_pattern_escape(c.conn);
    const std::string schema = escape_search_pattern(name.schema, name.schema_len, escape);
    const std::string procedure = escape_search_pattern(name.name, name.name_len, escape);
    int32_t rc = odbc_call<ov_procedurecolumns_fn>(
        c.hv, OV_SQLPROCEDURECOLUMNS, c.ctx, hstmt, name.catalog_len > 0 ? name.catalog : nullptr, name.catalog_len,
        schema.empty() ? nullptr : schema.c_str(), static_cast<int32_t>(schema.size()), procedure.c_str(),
        static_cast<int32_t>(procedure.size()), nullptr, 0, &c.diag);
    if (rc != 0) return abandon(c, hstmt, "%s: (23) Exiting duStoredProc_parser() with return code %d", rc);

    describe_row row;
    rc = bind_result_columns(c, hstmt, row);
    if (rc != 0) return abandon(c, hstmt, "%s: (24) Exiting duStoredProc_parser() with return code %d", rc);

    int32_t offset = 0;
    int32_t filled = 0;
    for (;;) {
        rc = odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, c.ctx, hstmt, &c.diag);
        if (rc == 100) break;
        if (!odbc_ok(rc)) return abandon(c, hstmt, "%s: (25) Exiting duStoredProc_parser() with return code %d", rc);
        if (row.column_type == PARAM_TYPE_UNKNOWN)
            return abandon(c, hstmt, "%s: Exiting duStoredProc_parser(); received SQL_PARAM_TYPE_UNKNOWN");
        if (row.column_type == RESULT_COL) continue;
        for (int32_t i = 0; i < list->count; ++i) {
            sp_param& e = list->entries[i];
            if (e.position != row.ordinal || e.kind != SP_KIND_UNDESCRIBED) continue;
            fill_entry(c, symtab, e, row, &offset);
            ++filled;
            break;
        }
    }
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, 0, c.ctx->statement_number, &quiet);
    rc = odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, 2, c.ctx->statement_number, &quiet);
    if (filled < list->count)
        return abandon(c, hstmt, "%s: (26) Exiting duStoredProc_parser() with return code %d", rc);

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
        const int32_t direction = e.param_type == RETURN_VALUE ? PARAM_OUTPUT : e.param_type;
        rc = e.kind == SP_KIND_NUMERIC ? bind_numeric(c, hstmt, symtab, e, i + 1, direction)
                                       : bind_character(c, hstmt, symtab, e, i + 1, direction);
        if (rc != 0) return rc;
    }
    return 0;
}
