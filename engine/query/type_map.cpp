// dumaptypes: every described column mapped onto a host column, the host
// row laid out, then DRAVELLO's per-column date formats and nullability.
#include <cstring>

#include "engine/core/driver_facts.h"
#include "engine/query/describe_call.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/table_describe.h"
#include "engine/query/type_map_rules.h"
#include "engine/text/text_padded.h"
#include "host/option_lists.h"
#include "host/status_codes.h"

namespace {

constexpr int32_t FORMAT_FIELD = 8;
constexpr int32_t BLANK_BINARY_LENGTH = 16383;
constexpr int DVL_MAX_TEXT = 18;
constexpr int DVD_COLUMN_NULLS = 5;
constexpr int DVD_COLUMN_DATEFMT = 13;
constexpr int DVD_MAX_TEXT = 20;

bool word_is(const char* text, int32_t length, const char* word) {
    return text && text_equal_nocase(text, length, word, static_cast<int32_t>(std::strlen(word))) == 1;
}

bool is_long_text(int16_t t) { return t == -1 || t == -10; }
bool is_binary(int16_t t) { return t == -2 || t == -3 || t == -4; }
bool is_wide(int16_t t) { return t == -8 || t == -9 || t == -10; }
bool is_eight_byte_value(int16_t t) {
    switch (t) {
        case 91: case 92: case 93: case -154: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        case -7: case -6: case -5:
            return true;
        default:
            return false;
    }
}

// DRAVELLO's maximum text length: the data-set value when it has one, else
// the library's; 0 for none.
int32_t max_text_length(const describe_call& c) {
    for (const optentry* e : {dravello_entry_at(c.dataset, DVD_MAX_TEXT), dravello_entry_at(c.libname, DVL_MAX_TEXT)})
        if (e && e->present && e->value && e->value->value.length > 0) return e->value->value.length;
    return 0;
}

void set_format(table_column* t, const host_type& h) {
    if (h.format[0]) {
        std::memcpy(t->format_name, h.format, std::strlen(h.format));
        t->format_name_length = h.format_length;
    }
    t->format_width = static_cast<int16_t>(h.width);
    t->format_decimals = static_cast<int16_t>(h.decimals);
}

struct row_layout_run {
    int32_t row = 0;      // R
    int32_t varying = 0;  // V
};

void lay_out(const describe_call& c, row_layout_run& at, table_column* t, const column_record* r, bool wide_transcoder) {
    const int16_t type = r->sql_type;
    t->value_offset = at.row;
    if (is_eight_byte_value(type) && t->host_kind == HOST_KIND_NUMERIC) {
        t->value_length = 8;
        t->buffer_length = 8;
        at.row += 8;
    } else if (is_binary(type)) {
        t->value_length = r->host_length;
        t->buffer_length = static_cast<int16_t>(r->host_length);
        t->data_length = r->host_length;
        at.row += (r->host_length + 8) & ~7;
    } else if (t->host_kind == HOST_KIND_VARYING) {
        const int32_t width = t->format_width;
        t->value_length = 8;
        t->buffer_length = static_cast<int16_t>(width);
        t->data_length = static_cast<int32_t>(static_cast<uint32_t>(r->desc.column_size));
        t->varying_length_offset = at.row + 8;
        t->varying_max_length = width;
        t->varying_kind = 4;
        t->area_offset = at.varying;
        t->usage |= COLUSE_VARYING;
        at.row += 16;
        const bool even = static_cast<uint32_t>(c.conn->vector->word32(BYTE_SECOND_FLAGS)) & 0x3u;
        at.varying += even ? (width + 3) & ~1 : width + 2;
    } else {
        const int32_t width = t->format_width;
        t->value_length = width;
        t->buffer_length = static_cast<int16_t>(width);
        at.row += is_wide(type) && wide_transcoder ? (2 * width + 9) & ~7 : (width + 8) & ~7;
    }
}

// What a column holds where its driver describes less than that: a TIME
// keeps its fraction digits (at most the microseconds of a host time); an
// integer column of a driver that describes 64-bit integers by the sizes of
// their type names is read as BIGINT, and a BIT of one whose BIT columns
// hold any number as DOUBLE; a NUMERIC whose described scale is no limit is
// a number without precision and scale; a currency column the driver
// describes narrower than it holds holds what its type holds.
struct described_number {
    int16_t sql_type;
    uint64_t column_size;
    int32_t decimals;
};
described_number described_as(const dbms_info* info, const column_record& r) {
    constexpr int16_t INTEGER = 4, SMALLINT = 5, TINYINT = -6, BIGINT = -5, BIT = -7, FLOAT = 6, DOUBLE = 8,
                      NUMERIC = 2, TIME = 92;
    constexpr uint64_t MONEY_DIGITS = 19;  // 64-bit cents: 92233720368547758.07
    constexpr int32_t MONEY_SCALE = 2;
    constexpr int32_t HOST_TIME_DIGITS = 6;
    const int16_t type = r.sql_type;
    if (type == TIME) {
        const int32_t digits =
            driver_has(info, driver_fact::describes_time_without_fraction_digits) ? HOST_TIME_DIGITS : r.desc.decimal_digits;
        return {type, r.desc.column_size, digits < 0 ? 0 : (digits > HOST_TIME_DIGITS ? HOST_TIME_DIGITS : digits)};
    }
    if ((type == INTEGER || type == SMALLINT || type == TINYINT) &&
        driver_has(info, driver_fact::describes_integers_narrower_than_held))
        return {BIGINT, r.desc.column_size, 0};
    if (type == BIT && driver_has(info, driver_fact::describes_bits_narrower_than_held))
        return {DOUBLE, r.desc.column_size, 0};
    if (type == FLOAT && r.desc.money != 0 && driver_has(info, driver_fact::describes_money_as_float_10))
        return {NUMERIC, MONEY_DIGITS, MONEY_SCALE};
    if (type == NUMERIC && driver_has(info, driver_fact::describes_unconstrained_numeric_as_28_6) &&
        r.desc.column_size == 28 && r.host_decimals == 6)
        return {type, 0, 0};
    return {type, r.desc.column_size, r.host_decimals};
}

int32_t apply_nullability(describe_call& c) {
    const optentry* entry = dravello_entry_at(c.dataset, DVD_COLUMN_NULLS);
    if (!entry || !entry->given) return 0;
    const table_desc* table = c.ctx->table;
    for (const option_list_node* node = option_list_of(entry); node; node = node->next) {
        const int16_t nullable = word_is(node->value, node->value_length, "NO") ? 0 : 1;
        int32_t index = -1;
        if (find_column_by_name(c.ctx, &node->column, &index) == 0) {
            static_cast<column_record*>(table->columns[index].column_record)->desc.nullable = nullable;
        } else if (word_is(node->column.text, node->column.length, "_ALL_")) {
            for (int32_t i = 0; i < table->visible_count && i < table->described_count; ++i)
                if (auto* r = static_cast<column_record*>(table->columns[i].column_record)) r->desc.nullable = nullable;
        }
    }
    return 0;
}

}  // namespace

int32_t dumaptypes(stmt_ctx* ctx) {
    describe_call c(ctx);
    table_desc* table = ctx->table;
    const int32_t count = table && table->columns ? table->described_count : 0;
    char* names = nullptr;
    if (count > 0) {
        names = static_cast<char*>(pool_alloc(ctx->pool, int64_t{count} * 2 * FORMAT_FIELD, 0));
        if (!names) return X_ENOMEM;
        std::memset(names, ' ', static_cast<size_t>(count) * 2 * FORMAT_FIELD);
    }
    const engine_ctx* engine = c.engine();
    const bool wide_transcoder = engine && engine->tc_utf16_to_session;
    const int32_t max_text = max_text_length(c);
    const auto set_format_call = ctx->conn->vector->op<eng_set_column_format_fn>(SLOT_ENG_SET_COLUMN_FORMAT);
    row_layout_run at;
    for (int32_t i = 0; i < count; ++i) {
        table_column* t = &table->columns[i];
        auto* r = static_cast<column_record*>(t->column_record);
        if (!r) continue;
        t->format_name = names + 2 * FORMAT_FIELD * i;
        t->informat_name = t->format_name + FORMAT_FIELD;
        t->format_width = t->format_decimals = t->informat_width = t->informat_decimals = 0;
        t->value_length = 0;
        t->format_name_length = t->informat_name_length = 0;
        t->number_class = 0;
        t->generic_type = 0;
        t->host_kind = 0;

        const int16_t type = r->sql_type;
        // A binary column of unknown size takes its own length first, and
        // long binary is then cut like long text, so an unbounded bytea gets
        // the maximum text length.
        if (is_binary(type)) {
            t->attributes |= COLATTR_BINARY;
            if (r->host_length == 0) r->host_length = BLANK_BINARY_LENGTH;
        }
        // The maximum text length cuts what has no length of its own: a long
        // text type that declares no more characters than it (psqlODBC's
        // varchar(300) is LONGVARCHAR(300)) keeps the bytes they take.
        const bool declared_within = is_long_text(type) && r->desc.column_size > 0 &&
                                     r->desc.column_size <= static_cast<uint64_t>(max_text);
        if ((is_long_text(type) || type == -4) && max_text > 0 && r->host_length > max_text && !declared_within)
            r->host_length = max_text;
        const described_number read_as = described_as(c.info, *r);
        const host_type_input in{read_as.sql_type,
                                 read_as.column_size,
                                 r->host_length,
                                 read_as.decimals,
                                 r->desc.money != 0,
                                 (ctx->flag_byte & CTXBYTE_CHAR_AS_VARYING) != 0,
                                 c.record && (c.record->flags & CONN_PRESERVE_GUID_NO)};
        const host_type h = map_host_type(in);
        t->host_kind = h.kind;
        t->generic_type = h.generic_type;
        t->number_class = h.number_class;
        set_format(t, h);
        if (h.date_or_time) set_format_call(t);

        std::memcpy(t->informat_name, t->format_name, FORMAT_FIELD);
        t->informat_name_length = t->format_name_length;
        t->informat_width = t->format_width;
        t->informat_decimals = t->format_decimals;
        t->name_length = t->second_name_length = static_cast<int16_t>(r->name.length);
        lay_out(c, at, t, r, wide_transcoder);
    }
    ctx->host_row_length = at.row;
    ctx->varying_area_size = at.varying;

    if (!ctx->dataset_opts.dravello_table) return 0;
    int32_t rc = 0;
    const optentry* formats = dravello_entry_at(c.dataset, DVD_COLUMN_DATEFMT);
    const stmt_rec* read = c.read();
    if (formats && formats->given && read && read->sql.text && read->sql.length > 0) rc = apply_date_formats(ctx);
    if (rc != 0) return rc;
    return apply_nullability(c);
}
