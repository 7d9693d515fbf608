// duoutcols: one column_record per host column of a new table, with the SQL
// type the CREATE TABLE and the inserts use; ducolbufsz: the row-buffer
// room of a varying value's slot or of UTF-16 text.
#include "engine/query/output_columns.h"
#include "engine/query/fraction_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "records/driver_records.h"
#include "engine/query/column_record.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/sql_types.h"
#include "records/stmt_state.h"
#include "engine/text/text_padded.h"
#include "host/host_services.h"
#include "host/host_strings.h"
#include "host/module_globals.h"

namespace {

// Positions of dataset option entries read with dravello_entry_at: labels as names, the
// column-type list and the column-null list.
constexpr int DVD_LABELS_AS_NAMES = 3;
constexpr int DVD_COLUMN_TYPES = 4;
constexpr int DVD_COLUMN_NULLS = 5;
constexpr int32_t DEFAULT_NAME_MAX = 256;
constexpr char FORMAT_IGNORE_OPTION[] = "DBFMTIGNORE";

// The DBMS type-table entry of an SQL type, or null without info or when the type maps outside the
// table; reported and column_size treat an entry with an empty name as missing, so column_size
// gives 0 for it.
const dbms_type_entry* type_entry(const dbms_info* info, int sql_type) {
    const int index = dbms_type_index(sql_type);
    if (!info || !dbms_type_index_in_table(index)) return nullptr;
    return &info->type_table[index];
}
bool reported(const dbms_info* info, int sql_type) {
    const dbms_type_entry* e = type_entry(info, sql_type);
    return e && e->type_name[0] != '\0';
}
int32_t column_size(const dbms_info* info, int sql_type) {
    const dbms_type_entry* e = type_entry(info, sql_type);
    return e && e->type_name[0] ? e->column_size : 0;
}
const dbms_type_entry* second_timestamp(const dbms_info* info) {
    if (!info) return nullptr;
    const dbms_type_entry* e = &info->type_table[DBMS_TYPE_ALT_TIMESTAMP];
    return e->type_name[0] ? e : nullptr;
}

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
int32_t round8(int32_t n) { return (n + 7) / 8 * 8; }

// R(T): the timestamp size that holds a value written at width w.
int32_t timestamp_size(const dbms_info* info, int32_t w) {
    const int32_t t = column_size(info, sqlt::TIMESTAMP);
    if (t <= 19 && t >= w - 1) return t;
    const dbms_type_entry* second = second_timestamp(info);
    if (second && second->column_size <= 19 && second->column_size >= w - 1) return second->column_size;
    return t;
}

// Picks the SQL type of a numeric host column, and the host length of datetime-like formats.
void numeric_type(column_record& r, const table_column& t, const dbms_info* info, double ignore_formats) {
    const int32_t w = t.format_width, d = t.format_decimals;
    const dbms_type_entry* second = second_timestamp(info);
    const int32_t ts = column_size(info, sqlt::TIMESTAMP);
    const int32_t ts2 = second ? second->column_size : 0;
    if (t.format_class == FORMAT_CLASS_DATETIME) {
        r.sql_type = sqlt::TIMESTAMP;
        const dbms_type_entry* listed = type_entry(info, sqlt::TIMESTAMP);
        const int32_t unlisted = d != 0 && listed ? driver_unlisted_fraction_digits(info, listed->type_name) : 0;
        // Without fraction digits the width alone picks the size; with them, a driver that creates
        // its type with unlisted fraction digits gets 20 + min(d, digits), so d = 6 with 3 digits
        // gives 23.
        if (d == 0) {
            r.host_length = timestamp_size(info, w);
        } else if (unlisted > 0) {
            // Created with its fraction digits (create_types): the values go with them.
            r.host_length = 20 + std::min(d, unlisted);
        } else if (info && (info->dbms_type & DBMS_DB2) && second && ts2 < ts && ts2 >= w - 1 && ts2 > 19 &&
                   d <= second->max_scale) {
            // On DB2 the narrower alternate timestamp is used when it still carries fractions,
            // fits w - 1 and allows d as scale; otherwise a size over 19 wins, primary first.
            r.host_length = ts2;
        } else if (ts > 19) {
            r.host_length = ts;
        } else if (ts2 > 19) {
            r.host_length = ts2;
        } else {
            r.host_length = ts;
        }
        return;
    }
    if (t.format_class == FORMAT_CLASS_DATE || t.format_class == FORMAT_CLASS_TIME) {
        r.sql_type = t.format_class == FORMAT_CLASS_DATE ? sqlt::DATE : sqlt::TIME;
        if (!reported(info, r.sql_type)) r.host_length = timestamp_size(info, w);
        return;
    }
    // DOUBLE unless the format is of kind 4 with a width or decimals and the format-ignore option
    // reads as 0.
    if (t.format_kind != 4 || ignore_formats != 0.0 || std::isnan(ignore_formats) || (w == 0 && d == 0)) {
        r.sql_type = sqlt::DOUBLE;
        return;
    }
    r.sql_type = sqlt::NUMERIC;
    if (d != 0) return;
    // Whole numbers narrow only to types the DBMS reports, with SMALLINT tested last: width 3
    // gives SMALLINT when it is reported, else INTEGER.
    if (w <= 9 && reported(info, sqlt::INTEGER)) r.sql_type = sqlt::INTEGER;
    if (w <= 4 && reported(info, sqlt::SMALLINT)) r.sql_type = sqlt::SMALLINT;
}

void character_type(column_record& r, table_column& t, const dbconstr* record, const engine_ctx* engine,
                    row_layout* layout, bool* slot_placed) {
    // duoutcols sets host_length only for kind-4 formats; any other column takes its data length
    // when varying and its value length otherwise.
    if (r.host_length == 0) r.host_length = t.host_kind == HOST_KIND_VARYING ? t.data_length : t.value_length;
    if (layout && t.host_kind == HOST_KIND_VARYING) {
        // The first varying column aligns the running layout length to 8 before its 4-byte length
        // slot; slot_placed is shared by all columns, so later slots pack behind it and duoutcols
        // aligns the end.
        if (!*slot_placed) layout->running_length = round8(layout->running_length);
        *slot_placed = true;
        t.varying_length_offset = layout->running_length;
        t.varying_kind = 4;
        layout->running_length += 4;
    }
    const dbms_info* info = record ? record->dbms_info : nullptr;
    if (t.attributes & COLATTR_BINARY) {
        if (t.host_kind == HOST_KIND_VARYING) r.host_length = t.varying_max_length;
        r.sql_type = sqlt::VARBINARY;
        // An unreported VARBINARY has size 0, so any positive length moves to LONGVARBINARY when
        // that type is reported.
        if (r.host_length > column_size(info, sqlt::VARBINARY) && reported(info, sqlt::LONGVARBINARY))
            r.sql_type = sqlt::LONGVARBINARY;
        return;
    }
    const int32_t server_bytes = record ? record->db_max_bytes : 0;
    if (t.host_kind != HOST_KIND_VARYING && server_bytes != 0) {
        int32_t client_bytes = record->cl_max_bytes;
        if (client_bytes == 0) client_bytes = engine ? engine->session_char_width : 0;
        // A session that reports no width counts one byte per character.
        if (client_bytes <= 0) client_bytes = 1;
        const int32_t l = r.host_length;
        // Rescales a fixed character length from client to server bytes per character and keeps
        // the remainder: length 10 with client 3 and server 4 gives 1 + 4 * 3 = 13.
        r.host_length = l % client_bytes + server_bytes * (l / client_bytes);
    }
    r.sql_type = sqlt::VARCHAR;
    if (r.host_length > column_size(info, sqlt::VARCHAR) && reported(info, sqlt::LONGVARCHAR)) r.sql_type = sqlt::LONGVARCHAR;
}

// The name cut to at most limit bytes, never inside a character.
int32_t cut_length(const char* name, int32_t length, int32_t limit) {
    if (length <= limit) return length;
    auto* strings = reinterpret_cast<host_string_service*>(host_call<svc::string_service>(module_host()));
    int64_t bytes = limit;
    // The string service measures whole characters within limit bytes into bytes; with no service,
    // or a failed measure, the plain byte limit stands.
    if (strings && strings->ops->measure(strings, name, limit, nullptr, &bytes, 0) == 0) return static_cast<int32_t>(bytes);
    return limit;
}

// The name buffer of limit + 1 zeroed bytes comes from the pool once and is reused while the
// record keeps it; the label replaces the name only when labels are asked for and the label is
// non-empty, and a negative length counts as 0.
int32_t set_name(column_record& r, const table_column& t, bool labels, int32_t limit, host_pool* pool) {
    if (!r.name.text) {
        r.name.text = static_cast<char*>(pool_alloc(pool, limit + 1, POOL_ZERO));
        if (!r.name.text) return X_ENOMEM;
        r.name.capacity = limit + 1;
        r.name.owner = pool;
    }
    const char* text = t.name;
    int32_t length = t.name_length;
    if (labels && t.second_name && t.second_name_length > 0) {
        text = t.second_name;
        length = t.second_name_length;
    }
    length = text ? cut_length(text, length < 0 ? 0 : length, limit) : 0;
    if (length > 0) std::memcpy(r.name.text, text, static_cast<size_t>(length));
    r.name.text[length] = '\0';
    r.name.length = length;
    return 0;
}

// The column of the list entry's name; DBU_NOCOLUMN with the name as its
// substitution text when there is none.
column_record* column_named(table_desc* table, const counted_text& name, int32_t* status) {
    // Compares without case over the visible columns; the first match wins when names repeat.
    for (int32_t i = 0; i < table->visible_count; ++i) {
        auto* r = static_cast<column_record*>(table->columns[i].column_record);
        if (r && r->name.text && text_equal_nocase(r->name.text, r->name.length, name.text, name.length) == 1)
            return r;
    }
    host_call<svc::set_msg_params>(module_host(), 1, name.text ? name.text : "", name.text ? name.length : 0);
    *status = DBU_NOCOLUMN;
    return nullptr;
}

bool entry_given(const optentry* e) { return e && e->given; }

}  // namespace

int32_t duoutcols(stmt_ctx* ctx) {
    auto* state = static_cast<stmt_state*>(ctx->state);
    table_desc* table = ctx->table;
    if (!state || !table) return HOST_EBADARG;
    state->out_flags |= OUT_FROM_HOST_COLUMNS;
    const int32_t count = table->visible_count > 0 ? table->visible_count : 0;
    auto* records = static_cast<column_record*>(
        pool_alloc(ctx->pool, static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(column_record)), POOL_ZERO));
    if (!records && count > 0) return X_ENOMEM;

    const auto* record = static_cast<const dbconstr*>(ctx->conn->pdbconstr);
    const dbms_info* info = record ? record->dbms_info : nullptr;
    const auto* engine = static_cast<const engine_ctx*>(ctx->conn->vector->slot(SLOT_ENG_PRIVATE));
    const optpair* dataset = &ctx->dataset_opts;
    const bool labels = dravello_is(dravello_entry_at(dataset, DVD_LABELS_AS_NAMES), "YES");
    double ignore_formats = 0;
    int32_t result = host_call<svc::get_option_num>(module_host(), FORMAT_IGNORE_OPTION,
                                                    static_cast<int32_t>(sizeof FORMAT_IGNORE_OPTION - 1), 0, 0, 0,
                                                    &ignore_formats, 0);
    // An option that cannot be read leaves the formats in force.
    if (result != 0) ignore_formats = 0;
    const int32_t name_limit = info && info->max_column_name_len > 0 ? info->max_column_name_len : DEFAULT_NAME_MAX;
    row_layout* layout = ctx->linked ? ctx->linked->layout : nullptr;
    bool slot_placed = false;

    for (int32_t i = 0; i < count; ++i) {
        table_column& t = table->columns[i];
        column_record& r = records[i];
        t.column_record = &r;
        t.varying_length_offset = 0;
        t.varying_kind = 0;
        if (t.format_kind == 4) {
            // A format with decimals takes one byte of width off the host length: width 8 with 2
            // decimals gives 7; a negative result becomes 0.
            const int32_t w = t.format_decimals != 0 ? t.format_width - 1 : t.format_width;
            r.host_length = w < 0 ? 0 : w;
            r.host_decimals = t.format_decimals;
        }
        if (set_name(r, t, labels, name_limit, ctx->pool) != 0) return X_ENOMEM;
        // Every column starts nullable and updatable, with no user type text, before the lists
        // below change it.
        r.desc.nullable = 1;
        r.desc.updatable = 1;
        r.dbtype_text = {};
        if (t.host_kind == HOST_KIND_NUMERIC) numeric_type(r, t, info, ignore_formats);
        else character_type(r, t, record, engine, layout, &slot_placed);
    }

    if (dataset->dravello_table) {
        const optentry* nulls = dravello_entry_at(dataset, DVD_COLUMN_NULLS);
        if (entry_given(nulls)) {
            const dravello_list_node* node = dravello_list_head(nulls);
            for (; node; node = node->next) {
                // Only NO, in any case, makes a column not nullable; any other value makes it
                // nullable.
                const int16_t nullable = text_equal_nocase(node->value, node->value_length, "NO", 2) == 1 ? 0 : 1;
                int32_t status = 0;
                column_record* r = column_named(table, node->column, &status);
                if (r) {
                    r->desc.nullable = nullable;
                } else if (text_equal_nocase(node->column.text, node->column.length, "_ALL_", 5) == 1) {
                    for (int32_t i = 0; i < count; ++i) records[i].desc.nullable = nullable;
                } else {
                    return status;
                }
                // result holds the option lookup's return code until a list entry is applied.
                result = 0;
            }
        }
        const optentry* types = dravello_entry_at(dataset, DVD_COLUMN_TYPES);
        if (entry_given(types)) {
            for (const dravello_list_node* node = dravello_list_head(types); node; node = node->next) {
                int32_t status = 0;
                column_record* r = column_named(table, node->column, &status);
                if (!r) return status;
                // The type text points into the list node rather than into a copy, with no owner
                // recorded.
                r->dbtype_text.length = node->type_length;
                r->dbtype_text.capacity = node->type_length;
                r->dbtype_text.text = const_cast<char*>(node->type_text);
                r->dbtype_text.owner = nullptr;
                result = 0;
            }
            state->flags |= STATE_COLUMN_TYPES_GIVEN;
        }
    }
    if (slot_placed && layout) layout->running_length = round8(layout->running_length);
    return result;
}

int32_t ducolbufsz(stmt_ctx* ctx, table_column* column, int32_t* size) {
    if (column->host_kind == HOST_KIND_VARYING && column->varying_kind > 0) {
        // A varying value with a placed length slot keeps that slot 8 bytes after the value's
        // offset; kind 4 with value length 10 asks for 8 + 16 = 24 bytes.
        column->varying_length_offset = column->value_offset + 8;
        *size = round8(column->varying_kind) + round8(column->value_length);
        return 0;
    }
    const auto* r = static_cast<const column_record*>(column->column_record);
    const auto* engine = static_cast<const engine_ctx*>(ctx->conn->vector->slot(SLOT_ENG_PRIVATE));
    const bool wide = r && (r->sql_type == sqlt::WCHAR || r->sql_type == sqlt::WVARCHAR || r->sql_type == sqlt::WLONGVARCHAR);
    if (wide && engine && engine->tc_session_to_utf16) {
        *size = (2 * column->value_length + 9) & ~7;
        return 0;
    }
    return COLBUF_NONE;
}
