// duyotmod: the partition column of a threaded read and one clause per
// partition, handed to DRAVELLO as the values of its data-set option 22.
// Clause i holds the rows whose column value modulo n has the absolute
// value i; the NULLs of a nullable column go to partition 0.
#include "engine/query/yot_partition.h"

#include <cstdio>
#include <string>
#include <vector>

#include "records/driver_records.h"
#include "engine/core/settings_call.h"
#include "records/col_desc.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/read_status.h"
#include "records/stmt_state.h"
#include "engine/query/threaded_read.h"
#include "host/module_globals.h"

namespace {

constexpr int16_t T_BIT = -7, T_TINYINT = -6, T_INTEGER = 4, T_SMALLINT = 5, T_BIGINT = -5;
constexpr int16_t T_NUMERIC = 2, T_DECIMAL = 3, T_FLOAT = 6, T_REAL = 7, T_DOUBLE = 8;
constexpr uint32_t NUMFN_ABS = 0x1, NUMFN_MOD = 0x800;
constexpr uint32_t CVT_INTEGER = 0x8;
constexpr uint32_t FN_CVT_CONVERT = 0x1;
constexpr int32_t DEFAULT_PARTITIONS = 3;
constexpr uint32_t OUT_COLUMNS_FROM_HOST = 0x1;

bool integer_type(int16_t type, int16_t digits, uint32_t dbms) {
    if (type == T_BIT || type == T_TINYINT || type == T_INTEGER || type == T_SMALLINT) return true;
    return (dbms & DBMS_ORACLE) && type == T_DECIMAL && digits == 0;
}

// The data source's conversion mask of a convertible type; 0 for others.
uint32_t convert_mask(int16_t type, const dbms_info* info) {
    if (!info) return 0;
    switch (type) {
        case T_NUMERIC: return info->convert_numeric;
        case T_DECIMAL: return info->convert_decimal;
        case T_FLOAT: return info->convert_float;
        case T_REAL: return info->convert_real;
        case T_DOUBLE: return info->convert_double;
        default: return 0;
    }
}

// The digits before the point of an approximate type say nothing about
// the range of its values, so FLOAT and REAL are never chosen by them.
bool convertible_candidate(const partition_candidate& c, const dbms_info* info) {
    const uint32_t dbms = info ? info->dbms_type : 0;
    if (c.sql_type != T_NUMERIC && c.sql_type != T_DECIMAL && c.sql_type != T_DOUBLE) return false;
    if (!(dbms & DBMS_DB2) && !(convert_mask(c.sql_type, info) & CVT_INTEGER)) return false;
    // {FN CONVERT} needs the function as well as the conversion: MariaDB
    // Connector/ODBC reports the conversion and no CONVERT, and refuses it.
    if (!(dbms & (DBMS_DB2 | DBMS_ORACLE)) && !(info->convert_functions & FN_CVT_CONVERT)) return false;
    const int64_t whole = static_cast<int64_t>(c.column_size) - c.decimal_digits;
    return whole != 0 && whole < ((dbms & DBMS_DB2) ? 19 : 10);
}

struct mod_call {
    stmt_ctx* ctx;
    const host_vector* hv;
    dbms_vector* vector;
    stmt_state* state;
    uint32_t dbms;
    optentry* clauses;

    template <typename... Args>
    void trace(const char* format, Args... args) const {
        if (host_trace_on(hv, TRACE_DRIVER)) host_call<svc::trace_printf>(hv, format, args...);
    }
    int32_t fail(int32_t rc) const {
        dravello_partition_list_clear(clauses);
        return rc;
    }
};

struct clause_writer {
    const mod_call& c;
    sql_buffer* sql;
    const eng_keyword_pieces* kw;
    eng_sqlbuf_append_fn append;
    const col_desc& column;
    partition_choice choice;
    uint32_t name_mode;

    int32_t put(const char* text) const { return append(text, static_cast<int32_t>(std::strlen(text)), sql); }
    int32_t put(const eng_keyword& k) const { return append(k.text, k.length, sql); }
    int32_t number(int32_t value) const {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%8d", value);
        return put(digits);
    }
    int32_t name() const {
        return dbms_name_append(c.ctx->conn, &c.ctx->conn->libname_opts, &c.ctx->dataset_opts, column.name,
                                column.name_length, name_mode, sql, c.ctx->open_flags);
    }

    // The column, converted to an integer when it is not one.
    int32_t value() const {
        int32_t rc = 0;
        if (choice.convert) {
            if (c.dbms & DBMS_DB2) rc = put("BIGINT(");
            else if (c.dbms & DBMS_ORACLE) rc = put("CAST(");
            else rc = put("{FN CONVERT(");
        }
        if (rc == 0) rc = name();
        if (rc == 0 && choice.convert) {
            if (c.dbms & DBMS_DB2) rc = put(")");
            else if (c.dbms & DBMS_ORACLE) rc = put(" AS INTEGER)");
            else rc = put(",SQL_INTEGER)}");
        }
        return rc;
    }

    // The absolute value of the remainder, not the remainder of the
    // absolute value: ABS of the smallest integer overflows.
    int32_t write(int32_t partition, int32_t partitions) const {
        int32_t rc = put(kw->lparen);
        if (rc == 0 && !choice.bit) rc = put("{FN ABS({FN MOD(");
        if (rc == 0) rc = value();
        if (rc == 0 && !choice.bit) rc = put(",");
        if (rc == 0 && !choice.bit) rc = number(partitions);
        if (rc == 0 && !choice.bit) rc = put(")})}");
        if (rc == 0) rc = put(kw->equals);
        if (rc == 0) rc = number(partition);
        if (rc == 0 && partition == 0 && choice.nullable) {
            rc = put(kw->blank);
            if (rc == 0) rc = put(kw->or_);
            if (rc == 0) rc = name();
            if (rc == 0) rc = put(kw->blank);
            if (rc == 0) rc = put(kw->is);
            if (rc == 0) rc = put(kw->null);
        }
        if (rc == 0) rc = put(kw->rparen);
        return rc;
    }
};

// The table column behind result column k of the read statement.
const table_column* table_column_of(const table_desc* table, int32_t k) {
    if (!table || !table->columns) return nullptr;
    if (table->requested_count > 0) return k < table->requested_count ? &table->columns[table->requested[k]] : nullptr;
    return k < table->visible_count ? &table->columns[k] : nullptr;
}

bool reads_varying(const table_desc* table) {
    const int32_t n = table->requested_count > 0 ? table->requested_count : table->visible_count;
    for (int32_t k = 0; k < n; ++k) {
        const table_column* column = table_column_of(table, k);
        if (column && column->host_kind == HOST_KIND_VARYING) return true;
    }
    return false;
}

bool whole_number_type(int16_t type) { return type == T_BIGINT; }

// "a", "a and b", "a, b and c".
std::string names_of(const std::vector<std::string_view>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

// The why of a refusal as the message's substitution text.
void tell(const host_vector* hv, const std::string& why) {
    host_call<svc::set_msg_params>(hv, 1, why.data(), static_cast<int32_t>(why.size()));
}

}  // namespace

std::string partition_refusal(std::span<const partition_candidate> columns, const dbms_info* info) {
    const uint32_t dbms = info ? info->dbms_type : 0;
    std::vector<std::string_view> passed_down, bigints;
    for (const partition_candidate& c : columns) {
        if (integer_type(c.sql_type, c.decimal_digits, dbms) && c.passed_down) passed_down.push_back(c.name);
        if (whole_number_type(c.sql_type) && !c.skip) bigints.push_back(c.name);
    }
    const char* kinds = (dbms & DBMS_ORACLE) ? "a BIT, TINYINT, SMALLINT, INTEGER or DECIMAL without decimals column"
                                             : "a BIT, TINYINT, SMALLINT or INTEGER column";
    if (!passed_down.empty())
        return passed_down.size() == 1
                   ? "its only integer column, " + std::string(passed_down[0]) + ", is the one the WHERE passes down"
                   : "its integer columns " + names_of(passed_down) + " are the ones the WHERE passes down";
    if (!bigints.empty())
        return (bigints.size() == 1 ? "its only whole-number column, " + std::string(bigints[0]) + ", is BIGINT"
                                    : "its whole-number columns " + names_of(bigints) + " are BIGINT") +
               "; a partition column is " + kinds;
    return std::string("a partition column is ") + kinds + ", or a NUMERIC or DECIMAL of fewer than " +
           ((dbms & DBMS_DB2) ? "19" : "10") + " digits before the point, and the table has none";
}

partition_choice choose_partition_column(std::span<const partition_candidate> columns, const dbms_info* info) {
    const uint32_t dbms = info ? info->dbms_type : 0;
    int32_t nullable_integer = -1;
    int32_t convertible = -1;
    for (size_t i = 0; i < columns.size(); ++i) {
        const partition_candidate& c = columns[i];
        if (c.skip) continue;
        if (integer_type(c.sql_type, c.decimal_digits, dbms)) {
            if (!c.nullable) return {static_cast<int32_t>(i), false, false, c.sql_type == T_BIT};
            if (nullable_integer < 0) nullable_integer = static_cast<int32_t>(i);
        } else if (convertible_candidate(c, info)) {
            convertible = static_cast<int32_t>(i);
        }
    }
    if (nullable_integer >= 0)
        return {nullable_integer, false, true, columns[static_cast<size_t>(nullable_integer)].sql_type == T_BIT};
    if (convertible >= 0) return {convertible, true, columns[static_cast<size_t>(convertible)].nullable, false};
    return {};
}

int32_t duyotmod(stmt_ctx* ctx, int32_t* state_word, int32_t* partitions) {
    if (*state_word == 1) return YOT_PARTITION_REFUSED;
    dbms_vector* vector = ctx->conn->vector;
    auto* record = static_cast<const dbconstr*>(ctx->conn->pdbconstr);
    const dbms_info* info = record ? record->dbms_info : nullptr;
    mod_call c{ctx, module_host(), vector, static_cast<stmt_state*>(ctx->state), info ? info->dbms_type : 0,
               dravello_partition_entry(&ctx->dataset_opts)};
    dravello_partition_list_clear(c.clauses);

    // Each refusal says why in the message's substitution text.
    if (!info || (info->numeric_functions & (NUMFN_ABS | NUMFN_MOD)) != (NUMFN_ABS | NUMFN_MOD)) {
        tell(c.hv, "the data source reports no MOD and ABS functions (SQLGetInfo's numeric functions), which the "
                   "partition clauses need");
        return c.fail(YOT_NO_PARTITION_COLUMN);
    }
    // A thread fetches each value into its 8-byte slot of the host row,
    // where a varying value's text has no room: such a read is not split.
    if (reads_varying(ctx->table)) {
        tell(c.hv, "it reads a varying character column, whose text a read thread has no room for");
        return c.fail(YOT_PARTITION_REFUSED);
    }

    const col_list* list = c.state && c.state->read_stmt ? c.state->read_stmt->columns : nullptr;
    std::vector<partition_candidate> candidates;
    for (int32_t k = 0; list && k < list->count; ++k) {
        const col_desc& d = list->entries[k];
        const table_column* column = table_column_of(ctx->table, k);
        const bool passed_down = column && (column->usage & COLUSE_PASSDOWN);
        const std::string_view name(d.name, d.name_length > 0 ? static_cast<size_t>(d.name_length) : 0);
        candidates.push_back({d.sql_type, d.column_size, d.decimal_digits, d.nullable != 0,
                              d.name_length <= 0 || passed_down, passed_down, name});
    }
    const partition_choice choice = choose_partition_column(candidates, info);
    if (choice.index < 0) {
        c.trace("%s: WARNING: Unable to find a partition column for use w/ MOD()", "SQLSRV");
        tell(c.hv, partition_refusal(candidates, info));
        return c.fail(YOT_NO_PARTITION_COLUMN);
    }
    int32_t n = *partitions;
    if (choice.bit) n = 2;
    else if (n <= 0) n = DEFAULT_PARTITIONS;
    *partitions = n;

    const clause_writer writer{c,
                               &c.state->sql,
                               eng_keywords(vector),
                               vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND),
                               list->entries[choice.index],
                               choice,
                               (c.state->out_flags & OUT_COLUMNS_FROM_HOST) ? NAME_COLUMN : (NAME_COLUMN | NAME_QUOTE)};
    const auto reset = vector->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET);
    const auto set_text = vector->op<eng_set_option_text_fn>(SLOT_ENG_SET_OPTION_TEXT);
    // A clause DRAVELLO did not take would lose its partition's rows, so
    // the first refusal ends the set-up, not only the last one.
    for (int32_t i = 0; i < n; ++i) {
        int32_t rc = reset(&c.state->sql);
        if (rc == 0) rc = writer.write(i, n);
        if (rc == 0)
            rc = set_text(ctx, &ctx->dataset_opts, DRAVELLO_DS_PARTITIONS, c.state->sql.text, c.state->sql.length);
        if (rc != 0) return c.fail(rc);
    }
    *state_word = 2;
    return 0;
}
