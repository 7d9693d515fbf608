// After the execute of a procedure call: the output parameters and the
// return value back into their macro variables, then the list released.
#include <cstring>
#include <string>

#include "engine/core/settings_call.h"
#include "engine/query/proc_call.h"
#include "records/stmt_state.h"
#include "host/status_codes.h"

namespace {
constexpr int16_t PARAM_INPUT_OUTPUT = 2, PARAM_OUTPUT = 4, RETURN_VALUE = 5;
constexpr int64_t NULL_DATA = -1;
constexpr int32_t MACRO_WRITE = 71;
constexpr int32_t RESET_PARAMS = 3;

bool binary_type(int16_t t) { return t >= -4 && t <= -2; }

// Bytes in the hex form an input takes back: X'4100FF'. A macro variable
// holds text, which a zero byte would end.
std::string hex_form(const char* bytes, int64_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "X'";
    for (int64_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out + "'";
}

void write_back(settings_call& c, void* symtab, sp_param& e) {
    char message[256] = {};
    if (e.kind == SP_KIND_CHAR) {
        const char* text = " ";
        int64_t length = 1;
        std::string hex;
        if (e.length != NULL_DATA) {
            text = static_cast<const char*>(e.value);
            length = e.length < 0 ? 0 : e.length;
            // A value the driver had to cut reports its whole length.
            if (length > e.column_size) length = e.column_size;
            if (binary_type(e.sql_type)) {
                hex = hex_form(text, length);
                text = hex.data();
                length = static_cast<int64_t>(hex.size());
            }
        }
        (void)host_call<svc::macro_set_text>(c.hv, symtab, e.macro_name, e.macro_name_len, text,
                                             static_cast<int32_t>(length), MACRO_WRITE, message);
        return;
    }
    auto* value = static_cast<double*>(e.value);
    if (e.length == NULL_DATA) {
        const uint64_t bits = HOST_MISSING_BITS;
        std::memcpy(value, &bits, sizeof bits);
    }
    (void)host_call<svc::macro_set_num>(c.hv, symtab, e.macro_name, e.macro_name_len, *value, MACRO_WRITE, message);
}

}  // namespace

int32_t duStoredProcOutputParameters(stmt_ctx* ctx, void* hstmt) {
    settings_call c(ctx);
    c.trace("%s: Entering routine duStoredProcOutputParameters()", "SQLSRV");
    sp_param_list* list = c.state ? c.state->sp_params : nullptr;
    int32_t status = 0;
    if (list && list->count != 0) {
        void* symtab = host_call<svc::symtab_open>(c.hv, c.hv->task);
        if (!symtab) status = X_ENOMEM;
        for (int32_t i = 0; symtab && list->values && i < list->count; ++i) {
            sp_param& e = list->entries[i];
            if (e.param_type == PARAM_INPUT_OUTPUT || e.param_type == PARAM_OUTPUT || e.param_type == RETURN_VALUE)
                write_back(c, symtab, e);
        }
    }
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, RESET_PARAMS, ctx->statement_number, &quiet);
    sp_params_free(ctx);
    if (status == 0) c.trace("%s: (7) Exiting duStoredProcOutputParameters() with return code W_OK", "SQLSRV");
    return status;
}

void sp_params_release(stmt_ctx* ctx, void* hstmt) {
    settings_call c(ctx);
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, RESET_PARAMS, ctx->statement_number, &quiet);
    sp_params_free(ctx);
}
