// dudxset and dudxgti: the keyed WHERE clause with one marker per key part
// (and two more for a null-safe part), and each keyed read: the current key
// values bound and the prepared statement executed again.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/option_lookup.h"
#include "engine/core/settings_call.h"
#include "engine/query/schema_version.h"
#include "engine/query/catalog_ops.h"
#include "records/col_desc.h"
#include "engine/query/column_record.h"
#include "engine/query/dbms_name_append.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/key_forms.h"
#include "engine/text/text_datetime.h"
#include "engine/write/number_param.h"
#include "host/host_objects.h"

namespace {

constexpr int16_t T_REAL = 7, T_DOUBLE = 8, T_DATE = 91, T_TIME = 92, T_TIMESTAMP = 93, T_TIME2 = -154;
constexpr int16_t T_BINARY = -2, T_VARBINARY = -3, T_LONGVARBINARY = -4, T_BIT = -7, T_TINYINT = -6,
                  T_BIGINT = -5;
constexpr int32_t C_CHAR = 1, C_DOUBLE = 8, C_BINARY = -2, C_DATE = 91, C_TIME = 92, C_TIMESTAMP = 93,
                  C_SBIGINT = -25;
constexpr int32_t PARAM_INPUT = 1;
constexpr int64_t NULL_DATA = -1;
// Indices of dataset option entries: blank key handling, the blank replacement text, and null-safe
// keys.
constexpr int DVD_BLANK_VALUES = 6, DVD_BLANK_TEXT = 7, DVD_NULLSAFE_KEYS = 21;
// With this out flag the column names are written without NAME_QUOTE.
constexpr uint32_t OUT_NAMES_AS_GIVEN = 0x1;

bool date_or_time(int16_t t) { return t == T_DATE || t == T_TIME || t == T_TIMESTAMP || t == T_TIME2; }

// A column of whole numbers: its key is bound as an integer of the column's
// own type, so the data source compares it with the column as it stands
// and can use its index.
bool whole_numbers(int16_t t, int16_t decimals) {
    // DECIMAL and NUMERIC count only with zero decimal digits.
    return t == 4 || t == 5 || t == T_BIGINT || t == T_TINYINT || t == T_BIT || ((t == 2 || t == 3) && decimals == 0);
}
// Every whole number below 2^53 is a double of its own; above it a double
// stands for several, which only the comparison as doubles finds.
constexpr double EXACT_WHOLE = 9007199254740992.0;
// Rounds up to a multiple of 8: 13 gives 16, 16 stays 16.
int64_t round8(int64_t n) { return (n + 7) / 8 * 8; }

const column_record* record_of(const key_part* part) {
    return part && part->column ? static_cast<const column_record*>(part->column->column_record) : nullptr;
}

// dudxset writes the two extra markers and dudxgti binds the two extra parameters on this same
// test, which keeps the marker and parameter counts equal.
bool null_safe(const settings_call& c, const key_part* part) {
    const column_record* record = record_of(part);
    return record && record->desc.nullable != 0 &&
           dravello_is(dravello_entry_at(c.dataset, DVD_NULLSAFE_KEYS), "YES");
}

// A NUMERIC or DECIMAL key the write would send as its text: compared with
// a double, the data source would cast every value of the column to one,
// which fails once a value lies past a double's range (PostgreSQL's
// numeric). The key goes as its exact decimal text, as the write sends it.
bool key_as_number_text(const settings_call& c, const key_part* part) {
    const column_record* record = record_of(part);
    if (!record || part->column->host_kind != HOST_KIND_NUMERIC) return false;
    const int16_t type = record->desc.sql_type;
    return (type == 2 || type == 3) && exact_number_form(c.info, type) == number_form::as_text;
}

// The value slot of a key part in the key buffer: a character part takes its
// value length and a terminator, a numeric part the buffer length of its
// value (a date or time structure, else the host value), each rounded up to
// 8. Worked out from the column alone: the entry's length word holds the
// last bound value's length once a key has been sent.
int64_t slot_bytes(const settings_call& c, const col_desc& e, const key_part* part) {
    // dudxset sums these sizes to size the key buffer, and dudxgti steps through the buffer by
    // them, so both must see the same sql_type in e. A character column of value_length 10 takes
    // 16 bytes.
    const table_column* column = part->column;
    if (const int64_t special = key_form_slot_bytes(key_form_of(c.info, *column, e.sql_type))) return special;
    if (column->host_kind != HOST_KIND_NUMERIC) return round8(int64_t{column->value_length} + 1);
    if (key_as_number_text(c, part)) return round8(NUMBER_PARAM_TEXT_BYTES);
    const column_record* record = record_of(part);
    return round8(date_or_time(e.sql_type) && record ? record->desc.octet_length : column->value_length);
}

void free_key_params(stmt_ctx* ctx, stmt_rec* read) {
    // Pointers are nulled, so a second call frees nothing.
    if (read->key_params) {
        if (read->key_params->entries) pool_free(ctx->pool, read->key_params->entries, -1, POOL_FREE_UNSIZED);
        pool_free(ctx->pool, read->key_params, sizeof(col_list));
        read->key_params = nullptr;
    }
    if (read->key_buffer) {
        pool_free(ctx->pool, read->key_buffer, -1, POOL_FREE_UNSIZED);
        read->key_buffer = nullptr;
    }
}

// Each parameter is named HV and its index, so part 12 is HV12, cut to the DBMS's column name
// limit and to 30. A numeric host value keeps a date, time, whole-number or REAL type and is
// otherwise described as DOUBLE; a part without a column record counts as DOUBLE.
void describe_key(const settings_call& c, int32_t i, const key_part* part, col_desc& e) {
    const column_record* record = record_of(part);
    const table_column* column = part->column;
    const int16_t max_name = c.info && c.info->max_column_name_len > 0 ? c.info->max_column_name_len : 30;
    char name[40];
    const int n = std::snprintf(name, sizeof name, "HV%d", i);
    const int kept = n > max_name ? max_name : (n > 30 ? 30 : n);
    std::memcpy(e.name, name, static_cast<size_t>(kept));
    e.name[kept] = '\0';
    e.name_length = static_cast<int16_t>(kept);
    const int16_t type = record ? record->desc.sql_type : T_DOUBLE;
    const int16_t decimals = record ? record->desc.decimal_digits : 0;
    if (column->host_kind == HOST_KIND_NUMERIC)
        e.sql_type = date_or_time(type) || whole_numbers(type, decimals) || type == T_REAL ? type : T_DOUBLE;
    else
        e.sql_type = type;
    e.column_size = static_cast<uint64_t>(column->format_width > 0 ? column->format_width : 0);
    e.nullable = record ? record->desc.nullable : 0;
    e.param_length = date_or_time(e.sql_type) && record ? record->desc.octet_length : column->value_length;
    e.decimal_digits = record ? record->desc.decimal_digits : 0;
}

int32_t write_part(settings_call& c, const sql_writer& w, const key_part* part, const col_desc& e, bool safe) {
    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
    const uint32_t mode = (c.state->out_flags & OUT_NAMES_AS_GIVEN) ? NAME_COLUMN : (NAME_COLUMN | NAME_QUOTE);
    const auto name = [&]() {
        return dbms_name_append(c.conn, c.libname, c.dataset, part->column_name.text, part->column_name.length, mode,
                                w.sql, c.ctx->open_flags);
    };
    // For a null-safe part the clause reads, in its keyword pieces, (((x = ?)) AND (? <> -1)) OR
    // ((x IS NULL) AND (? = -1))). Both extra markers are bound to the key's length word, so a
    // NULL key (length -1) matches only rows where x IS NULL, and any other key only rows where x
    // equals it.
    int32_t rc = w.put("(((", 3);
    const key_form form = key_form_of(c.info, *part->column, e.sql_type);
    // plain and as_float write the single x = ? comparison; the other forms are written from their
    // pieces.
    if (form == key_form::plain || form == key_form::as_float) {
        if (rc == 0) rc = name();
        if (rc == 0) rc = w.put(kw->equals);
        if (rc == 0) rc = w.put(engine->kw_param_marker);
    } else {
        for (const char* const* piece = key_form_pieces(form); rc == 0 && *piece; ++piece) {
            // By their bytes: two translation units need not share one
            // copy of a string literal.
            if (std::strcmp(*piece, KEY_NAME) == 0) rc = name();
            else if (std::strcmp(*piece, KEY_MARKER) == 0) rc = w.put(engine->kw_param_marker);
            else rc = w.put(*piece, static_cast<int32_t>(std::strlen(*piece)));
        }
    }
    if (rc == 0) rc = w.put(kw->rparen);
    if (rc == 0 && safe) {
        // Each piece is skipped once an earlier put has failed, so rc keeps the first failure.
        const auto word = [&](const eng_keyword& k) { return rc == 0 ? (rc = w.put(k)) : rc; };
        word(kw->blank), word(kw->and_), word(kw->blank);
        if (rc == 0) rc = w.put("(", 1);
        if (rc == 0) rc = w.put(engine->kw_param_marker);
        word(kw->not_equal);
        if (rc == 0) rc = w.put("-1))", 4);
        word(kw->blank), word(kw->or_), word(kw->blank);
        if (rc == 0) rc = w.put("((", 2);
        if (rc == 0) rc = name();
        word(kw->blank), word(kw->is), word(kw->blank), word(kw->null);
        if (rc == 0) rc = w.put(")", 1);
        word(kw->blank), word(kw->and_), word(kw->blank);
        if (rc == 0) rc = w.put("(", 1);
        if (rc == 0) rc = w.put(engine->kw_param_marker);
        word(kw->blank), word(kw->equals);
        if (rc == 0) rc = w.put("-1)", 3);
    }
    if (rc == 0) rc = w.put("))", 2);
    return rc;
}

// What an all-blank character key is sent as: NULL, or the replacement text.
void blank_key(const settings_call& c, const key_part* part, col_desc& e, char* slot) {
    // YES always sends NULL; ZOR sends NULL only for a nullable column. Otherwise the replacement
    // text is used, cut to the column's value length, and a missing text sends an empty value
    // rather than NULL.
    const optentry* blank = dravello_entry_at(c.dataset, DVD_BLANK_VALUES);
    const column_record* record = record_of(part);
    if (dravello_is(blank, "YES") || (dravello_is(blank, "ZOR") && record && record->desc.nullable)) {
        e.param_length = NULL_DATA;
        return;
    }
    const optentry* text = dravello_entry_at(c.dataset, DVD_BLANK_TEXT);
    int32_t length = 0;
    const char* value = nullptr;
    if (!option_text(text, &value, &length) || !value) length = 0;
    if (length > part->column->value_length) length = part->column->value_length;
    if (length > 0) std::memcpy(slot, value, static_cast<size_t>(length));
    e.param_length = length;
}

// A key of whole numbers that is one, as the integer it is; false for any
// other value, which is then sent as a double.
bool whole_key(const col_desc& e, const char* value, int64_t* out) {
    // 42.0 gives 42, while 42.5, NaN and 2^53 itself are refused and go as a double.
    if (!whole_numbers(e.sql_type, e.decimal_digits)) return false;
    double d;
    std::memcpy(&d, value, sizeof d);
    if (!(std::fabs(d) < EXACT_WHOLE) || std::floor(d) != d) return false;
    *out = static_cast<int64_t>(d);
    return true;
}

void numeric_key(const key_part* part, col_desc& e, const char* value, char* slot) {
    double d;
    std::memcpy(&d, value, sizeof d);
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // An all-ones exponent (NaN or infinity) is sent as NULL.
    const bool missing = ((bits >> 52) & 0x7FF) == 0x7FF;
    const column_record* record = record_of(part);
    const int32_t kind = part->column->format_class;
    int32_t rc = 0;
    if (missing) {
        e.param_length = NULL_DATA;
        return;
    }
    switch (e.sql_type) {
    case T_TIMESTAMP:
        rc = dt_to_odbc_timestamp(d, kind, e.decimal_digits, reinterpret_cast<odbc_timestamp*>(slot));
        break;
    case T_DATE: rc = dt_to_odbc_date(d, kind, reinterpret_cast<odbc_date*>(slot)); break;
    case T_TIME: rc = dt_to_odbc_time(d, kind, reinterpret_cast<odbc_time*>(slot)); break;
    case T_TIME2: rc = dt_to_odbc_time2(d, kind, 7, reinterpret_cast<odbc_time2*>(slot)); break;
    default:
        std::memcpy(slot, &d, sizeof d);
        e.param_length = 8;
        return;
    }
    // A failed date or time conversion sends NULL, never a partly filled structure.
    if (rc != 0) e.param_length = NULL_DATA;
    else e.param_length = e.sql_type == T_TIME2 ? 12 : (record ? record->desc.octet_length : 16);
}

// A special form's numeric key into its slot, with the parameters to bind.
key_binds special_key(const key_part* part, col_desc& e, key_form form, const char* value, char* slot) {
    // A null or non-finite key reaches fill_key_form as a null pointer, which writes NULL into the
    // part's length word.
    double d = 0;
    bool present = value != nullptr;
    if (present) {
        std::memcpy(&d, value, sizeof d);
        present = std::isfinite(d);
    }
    return fill_key_form(form, *part->column, present ? &d : nullptr, slot, &e.param_length);
}

}  // namespace

int32_t dudxset(stmt_ctx* ctx, keyed_request* request) {
    settings_call c(ctx);
    if (!c.state || !c.state->read_stmt || !request || !request->where || !request->index || !request->index->keys)
        return HOST_EBADARG;
    stmt_rec* read = c.state->read_stmt;
    const key_list* keys = request->index->keys;
    // The old parameters and buffer are released first, since a statement gets a new key clause
    // here.
    free_key_params(ctx, read);
    auto* list = static_cast<col_list*>(pool_alloc(ctx->pool, sizeof(col_list), POOL_ZERO));
    auto* entries = list && keys->count > 0
                        ? static_cast<col_desc*>(pool_alloc(ctx->pool, keys->count * int64_t{sizeof(col_desc)}, POOL_ZERO))
                        : nullptr;
    // A failed entries allocation also frees the list, so nothing is left attached to the read.
    if (!list || (keys->count > 0 && !entries)) {
        if (list) pool_free(ctx->pool, list, sizeof(col_list));
        return X_ENOMEM;
    }
    list->count = keys->count;
    list->entries = entries;
    // The list is attached before the loop, so an early HOST_EBADARG still leaves it for the next
    // free_key_params.
    read->key_params = list;

    const eng_keyword_pieces* kw = eng_keywords(c.conn->vector);
    const sql_writer w{request->where, c.conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
    int32_t rc = w.put(kw->lparen);
    int64_t buffer = 0;
    const key_part* part = keys->first;
    // Parts are joined by blank, AND and blank pieces, all inside one pair of parentheses.
    for (int32_t i = 0; rc == 0 && i < keys->count && part; ++i, part = part->next) {
        if (!part->column) return HOST_EBADARG;
        if (i > 0) {
            rc = w.put(kw->blank);
            if (rc == 0) rc = w.put(kw->and_);
            if (rc == 0) rc = w.put(kw->blank);
        }
        describe_key(c, i, part, entries[i]);
        if (rc == 0) rc = write_part(c, w, part, entries[i], null_safe(c, part));
        // Called after describe_key, which set the sql_type that slot_bytes reads.
        buffer += slot_bytes(c, entries[i], part);
    }
    if (rc == 0) rc = w.put(kw->rparen);
    if (rc != 0) return rc;
    // Zeroed, and at least 8 bytes even when no part needs a slot.
    read->key_buffer = pool_alloc(ctx->pool, buffer > 0 ? buffer : 8, POOL_ZERO);
    if (!read->key_buffer) return DBU_KEY_BUFFER;
    c.trace("%s: Inside dudxset, key where clause: %.*s", "SQLSRV", request->where->length, request->where->text);
    return 0;
}

int32_t dudxgti(stmt_ctx* ctx, keyed_request* request) {
    settings_call c(ctx);
    c.trace("%s: Enter dudxgti", "SQLSRV");
    stmt_rec* read = c.state ? c.state->read_stmt : nullptr;
    if (!read || !read->key_params || !read->key_buffer || !request || !request->index || !request->index->keys)
        return HOST_EBADARG;
    diag_record quiet{};
    (void)odbc_call<ov_freestmt_fn>(c.hv, OV_SQLFREESTMT, c.conn, read->hstmt, 0, ctx->statement_number, &quiet);

    const key_list* keys = request->index->keys;
    // Host key values lie back to back, each taking its column's value_length bytes; value_at
    // walks them.
    const auto* values = static_cast<const char*>(request->key_values);
    char* buffer = static_cast<char*>(read->key_buffer);
    // Parameter numbers run from 1 across all parts in the order of the markers that dudxset
    // wrote.
    int32_t number = 1;
    int64_t value_at = 0;
    const key_part* part = keys->first;
    for (int32_t i = 0; i < read->key_params->count && part; ++i, part = part->next) {
        col_desc& e = read->key_params->entries[i];
        const table_column* column = part->column;
        const int64_t slot = slot_bytes(c, e, part);
        const key_form form = key_form_of(c.info, *column, e.sql_type);
        e.param_value = buffer;
        const column_record* record = record_of(part);
        int32_t c_type = C_CHAR, sql_type = e.sql_type, digits = 0;
        uint64_t size = e.column_size;
        const int32_t host_length = record ? record->host_length : 0;
        // Keeps a date or time C type and only turns a character type into TIMESTAMP. A host
        // length of 26 gives 6 fraction digits, and 19 or less gives 0.
        const auto as_timestamp = [&]() {
            c_type = c_type == C_CHAR ? C_TIMESTAMP : c_type;
            sql_type = T_TIMESTAMP;
            size = static_cast<uint64_t>(host_length);
            digits = host_length > 19 ? host_length - 20 : 0;
        };
        const char* value = values ? values + value_at : nullptr;
        int64_t whole = 0;
        const bool as_integer = value && column->host_kind == HOST_KIND_NUMERIC && whole_key(e, value, &whole);
        // A whole key past 2^53 stands for several integers, which only the
        // comparison as doubles finds all of.
        double key = 0;
        if (value) std::memcpy(&key, value, sizeof key);
        // Only the plain form sends a number as text; a whole key at or past 2^53 goes as a double
        // instead. For example, 1e16 is bound as DOUBLE.
        const bool as_text = !as_integer && form == key_form::plain && key_as_number_text(c, part) &&
                             !(value && std::trunc(key) == key && std::fabs(key) >= EXACT_WHOLE);
        // An empty type name marks a type the DBMS lacks; a date or time is then bound as a
        // timestamp when a TIMESTAMP type exists.
        const bool no_date = c.info && !c.info->type_table[dbms_type_index(T_DATE)].type_name[0];
        const bool no_time = c.info && !c.info->type_table[dbms_type_index(T_TIME)].type_name[0];
        const bool has_timestamp = c.info && c.info->type_table[dbms_type_index(T_TIMESTAMP)].type_name[0];
        switch (e.sql_type) {
        case T_TIMESTAMP: c_type = C_TIMESTAMP; as_timestamp(); break;
        case T_DATE:
            c_type = C_DATE, size = 10;
            if (no_date && has_timestamp) as_timestamp();
            break;
        case T_TIME:
            c_type = C_TIME, size = 8;
            if (no_time && has_timestamp) as_timestamp();
            break;
        case T_TIME2: c_type = C_BINARY, size = 16, digits = 7; break;
        case T_BINARY: case T_VARBINARY: case T_LONGVARBINARY: c_type = C_BINARY; break;
        default:
            if (as_integer) {
                c_type = C_SBIGINT;
            } else if (as_text) {
                c_type = C_CHAR;
                sql_type = record->desc.sql_type;
                size = NUMBER_PARAM_TEXT_BYTES - 1;
            } else if ((e.sql_type >= 2 && e.sql_type <= 8) || e.sql_type == T_BIT || e.sql_type == T_TINYINT ||
                       e.sql_type == T_BIGINT) {
                // A key that is no whole number below 2^53 compares as a double.
                c_type = C_DOUBLE;
                // A fractional or very large key against a whole-number column is described as
                // DOUBLE with 15 digits, not as the column's integer type.
                if (whole_numbers(e.sql_type, e.decimal_digits)) sql_type = T_DOUBLE, size = 15;
            }
            break;
        }
        int32_t rc = 0;
        if (form == key_form::plain) {
            // ODBC reads the bound buffers only at execute, so the value can be filled after
            // binding.
            rc = odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, read->hstmt, number++, PARAM_INPUT, c_type,
                                                sql_type, size, digits, e.param_value, 0, &e.param_length, &c.diag);
        } else {
            // The special forms: the value goes into the slot first, then
            // each of its parameters is bound.
            const key_binds binds = special_key(part, e, form, value, buffer);
            for (int32_t k = 0; k < binds.count && odbc_ok(rc); ++k)
                rc = odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, read->hstmt, number++, PARAM_INPUT,
                                                    binds.at[k].c_type, binds.at[k].sql_type, binds.at[k].size, 0,
                                                    binds.at[k].value, 0, binds.at[k].length, &c.diag);
        }
        if (odbc_ok(rc) && null_safe(c, part)) {
            for (int k = 0; k < 2 && odbc_ok(rc); ++k)
                rc = odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, read->hstmt, number++, PARAM_INPUT,
                                                    C_SBIGINT, T_BIGINT, 19, 0, &e.param_length, 8, nullptr, &c.diag);
        }
        if (!odbc_ok(rc)) {
            // The reported code wins; only without one is the message kept and DBU_KEY_BIND
            // returned.
            const int32_t reported = c.report();
            if (reported != 0) return reported;
            c.message_as_param();
            return DBU_KEY_BIND;
        }

        value_at += column->value_length;
        // A special form's slot was already filled by special_key before its binding.
        if (form != key_form::plain) {
            // Filled before its binding.
        } else if (!value) {
            e.param_length = NULL_DATA;
        } else if (column->host_kind != HOST_KIND_NUMERIC) {
            // Trailing blanks are trimmed: "AB  " is sent as "AB" with length 2, and an all-blank
            // value goes to blank_key.
            int32_t length = column->value_length;
            while (length > 0 && value[length - 1] == ' ') --length;
            if (length > 0) {
                std::memcpy(buffer, value, static_cast<size_t>(length));
                buffer[length] = '\0';
                e.param_length = length;
            } else {
                blank_key(c, part, e, buffer);
            }
        } else if (as_integer) {
            std::memcpy(buffer, &whole, sizeof whole);
            e.param_length = sizeof whole;
        } else if (as_text) {
            double d;
            std::memcpy(&d, value, sizeof d);
            // The exact decimal text is written into the slot, and the length comes from
            // put_exact_number.
            e.param_length = std::isfinite(d) ? put_exact_number(number_form::as_text, d, -1, buffer, nullptr) : NULL_DATA;
        } else {
            numeric_key(part, e, value, buffer);
        }
        // Steps by the same slot size that dudxset summed, so each part keeps its own place in the
        // buffer.
        buffer += slot;
    }

    const int32_t rc = odbc_call<ov_sqlexecute_fn>(c.hv, OV_SQLEXECUTE, ctx, read->hstmt, &c.diag);
    // No data (100) is recorded as the native error but still counts as a successful read.
    if (rc == 100) ctx->error.native_error = 100;
    if (rc == 100 || odbc_ok(rc)) {
        // After a successful or empty read, a nonzero result from schema_version_check is returned
        // before the status is set.
        const int32_t changed = schema_version_check(c, read);
        if (changed != 0) return changed;
        request->status = 0;
        c.trace("%s: Exit dudxgti with rc = SUCCESS", "SQLSRV");
        return 0;
    }
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    return DBU_EXECUTE;
}
