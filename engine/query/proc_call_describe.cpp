// The parameters of the procedure a call names, as SQLProcedureColumns
// lists them (the driver's own name parts escaped for its pattern
// arguments). Where the catalog lists several forms under the name (an
// overloaded PostgreSQL routine, or one name in two schemas), the call
// binds the one whose parameters its arguments fill; it refuses, naming
// them, when more than one does.
#include <cstring>
#include <string>
#include <vector>

#include "engine/query/proc_call_internal.h"
#include "engine/query/search_pattern.h"
#include "records/stmt_state.h"
#include "host/host_objects.h"

namespace {

constexpr int32_t SQL_C_CHAR_ = 1, SQL_C_SHORT_ = 5, SQL_C_LONG_ = 4;
constexpr int16_t PARAM_TYPE_UNKNOWN = 0, RESULT_COL = 3;
constexpr int64_t NULL_DATA = -1;
constexpr int32_t NAME_BYTES = 4 * SP_NAME_PART_MAX + 8;

struct describe_row {
    char schema[NAME_BYTES] = {}, procedure[NAME_BYTES] = {}, type_name[SP_TYPE_NAME_MAX + 1] = {};
    int16_t column_type = 0, data_type = 0, decimal_digits = 0;
    int32_t column_size = 0, ordinal = 0;
    int64_t ind_schema = 0, ind_procedure = 0, ind_type_name = 0;
    int64_t ind_type = 0, ind_data = 0, ind_size = 0, ind_digits = 0, ind_ordinal = 0;
};

template <typename... Args>
int32_t abandon(settings_call& c, void* hstmt, const char* format, Args... args) {
    c.trace(format, "SQLSRV", args...);
    proc_release(c, hstmt);
    return 1;
}

int32_t bind_result_columns(settings_call& c, void* hstmt, describe_row& r) {
    struct column {
        int32_t number, c_type;
        void* target;
        int64_t bytes;
        int64_t* indicator;
    } const columns[] = {
        {2, SQL_C_CHAR_, r.schema, NAME_BYTES, &r.ind_schema},
        {3, SQL_C_CHAR_, r.procedure, NAME_BYTES, &r.ind_procedure},
        {5, SQL_C_SHORT_, &r.column_type, 2, &r.ind_type},
        {6, SQL_C_SHORT_, &r.data_type, 2, &r.ind_data},
        {7, SQL_C_CHAR_, r.type_name, sizeof r.type_name, &r.ind_type_name},
        {8, SQL_C_LONG_, &r.column_size, 4, &r.ind_size},
        {10, SQL_C_SHORT_, &r.decimal_digits, 2, &r.ind_digits},
        {18, SQL_C_LONG_, &r.ordinal, 4, &r.ind_ordinal},
    };
    for (const column& k : columns) {
        const int32_t rc = odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, hstmt, k.number, k.c_type, k.target, k.bytes,
                                                    k.indicator, &c.diag);
        if (!odbc_ok(rc)) return rc;
    }
    return 0;
}

std::string text_of(const char* buffer, int64_t indicator) { return indicator == NULL_DATA ? std::string() : buffer; }

// The rows of one form of the procedure.
struct procedure_form {
    std::vector<proc_column> rows;
    int32_t arguments = 0;  // parameters the call's arguments fill (the return value apart)
};

std::string form_text(const procedure_form& f) {
    std::string out = (f.rows.empty() || f.rows[0].schema.empty() ? "" : f.rows[0].schema + ".") +
                      (f.rows.empty() ? std::string() : f.rows[0].procedure) + "(";
    bool first = true;
    for (const proc_column& r : f.rows) {
        if (r.ordinal < 1) continue;
        out += (first ? "" : ", ") + r.type_name;
        first = false;
    }
    return out + ")";
}

std::string looked_for(const proc_name& name) {
    std::string out;
    if (name.catalog_len > 0) out += std::string(name.catalog, static_cast<size_t>(name.catalog_len)) + ".";
    if (name.schema_len > 0) out += std::string(name.schema, static_cast<size_t>(name.schema_len)) + ".";
    return out + std::string(name.name, static_cast<size_t>(name.name_len));
}

// The call's parameters cannot be described: it goes to the data source with
// them unbound, which then fails with words that name no procedure.
void warn_not_listed(settings_call& c, const proc_name& name) {
    const std::string text = looked_for(name);
    host_call<svc::log_printf>(c.hv,
                               "WARNING: The data source lists no procedure %s with parameters: the call's "
                               "parameters are not bound.\n",
                               text.c_str());
}

}  // namespace

int32_t proc_refuse(settings_call& c, void* hstmt, int32_t status, const std::string& why) {
    proc_release(c, hstmt);
    host_call<svc::set_msg_params>(c.hv, 1, why.data(), static_cast<int32_t>(why.size()));
    return status;
}

int32_t proc_describe(settings_call& c, void* hstmt, const proc_name& name, std::vector<proc_column>* chosen) {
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
    if (rc != 0) {
        warn_not_listed(c, name);
        return abandon(c, hstmt, "%s: (23) Exiting duStoredProc_parser() with return code %d", rc);
    }
    describe_row row;
    rc = bind_result_columns(c, hstmt, row);
    if (rc != 0) return abandon(c, hstmt, "%s: (24) Exiting duStoredProc_parser() with return code %d", rc);

    // The forms, in the catalog's order: a form's rows come together, its
    // positions rising (0, the return value, first).
    std::vector<procedure_form> forms;
    int32_t listed = 0;
    for (;;) {
        rc = odbc_call<ov_fetch_fn>(c.hv, OV_SQLFETCH, c.ctx, hstmt, &c.diag);
        if (rc == 100) break;
        if (!odbc_ok(rc)) return abandon(c, hstmt, "%s: (25) Exiting duStoredProc_parser() with return code %d", rc);
        ++listed;
        if (row.column_type == PARAM_TYPE_UNKNOWN)
            return abandon(c, hstmt, "%s: Exiting duStoredProc_parser(); received SQL_PARAM_TYPE_UNKNOWN");
        if (row.column_type == RESULT_COL) continue;
        proc_column p;
        p.schema = text_of(row.schema, row.ind_schema);
        p.procedure = text_of(row.procedure, row.ind_procedure);
        p.type_name = text_of(row.type_name, row.ind_type_name);
        p.column_type = row.column_type;
        p.data_type = row.data_type;
        p.column_size = row.ind_size == NULL_DATA ? 0 : row.column_size;
        p.decimal_digits = row.ind_digits == NULL_DATA ? 0 : row.decimal_digits;
        p.ordinal = row.ordinal;
        const bool same_form = !forms.empty() && !forms.back().rows.empty() &&
                               forms.back().rows.back().schema == p.schema &&
                               forms.back().rows.back().procedure == p.procedure &&
                               forms.back().rows.back().ordinal < p.ordinal;
        if (!same_form) forms.emplace_back();
        if (p.ordinal >= 1) ++forms.back().arguments;
        forms.back().rows.push_back(std::move(p));
    }
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, 0, c.ctx->statement_number, &quiet);
    rc = odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, hstmt, 2, c.ctx->statement_number, &quiet);
    if (listed == 0) warn_not_listed(c, name);

    // One form: it, as the call describes it (the data source judges a
    // count that does not fit). Several: the one the call's arguments fill.
    const procedure_form* form = forms.size() == 1 ? &forms[0] : nullptr;
    if (forms.size() > 1) {
        std::vector<const procedure_form*> fitting;
        for (const procedure_form& f : forms)
            if (f.arguments == c.state->sp_params->arguments) fitting.push_back(&f);
        if (fitting.size() > 1) {
            std::string why = "the data source lists " + std::to_string(fitting.size()) + " procedures named " +
                              looked_for(name) + " that take " + std::to_string(c.state->sp_params->arguments) +
                              " arguments: ";
            for (size_t k = 0; k < fitting.size(); ++k) why += (k ? ", " : "") + form_text(*fitting[k]);
            c.trace("%s: duStoredProc_parser(): %s", "SQLSRV", why.c_str());
            return proc_refuse(c, hstmt, DBU_PROC_AMBIGUOUS, why);
        }
        if (fitting.size() == 1) form = fitting[0];
    }
    chosen->clear();
    if (form) *chosen = form->rows;
    // Every marker needs its row.
    const sp_param_list* list = c.state->sp_params;
    int32_t filled = 0;
    for (int32_t i = 0; i < list->count; ++i)
        for (const proc_column& p : *chosen)
            if (p.ordinal == list->entries[i].position) {
                ++filled;
                break;
            }
    if (filled < list->count)
        return abandon(c, hstmt, "%s: (26) Exiting duStoredProc_parser() with return code %d", rc);
    return 0;
}
