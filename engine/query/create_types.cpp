/*
 * Chooses from the data source's type table the type a new column is created with, and writes that
 * type's text. choose_column_type starts from the record's sql_type. Character and binary kinds
 * walk candidate lists whose last entry is taken even when not reported. Numeric and date kinds
 * walk a fixed order forward from that type and are then refined by the column's format class or a
 * currency format. Several steps rewrite r.sql_type to the type actually chosen, which
 * column_type_text then reads while it renders the chosen entry's name with a length, a precision
 * and scale, or fraction digits.
 */
#include "engine/query/create_types.h"
#include "engine/query/fraction_types.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/query/sql_types.h"
#include "engine/text/format_checks.h"
#include "engine/text/text_padded.h"

namespace {

using namespace sqlt;

// The CLOB entry the DB2 family falls back on for long texts.
const dbms_type_entry& db2_clob() {
    // Built once on first use: a one-parameter type whose parameter is LENGTH and whose column
    // size is 2147483647, the largest int32_t.
    static const dbms_type_entry clob = [] {
        dbms_type_entry e{};
        std::strcpy(e.type_name, "CLOB");
        e.params_kind = 1;
        std::strcpy(e.create_params, "LENGTH");
        e.column_size = 2147483647;
        return e;
    }();
    return clob;
}

// Bundles the record, which several choices rewrite, with the table column's format and the data
// source's type table; each pointer it returns lies in info or in a static entry.
struct chooser {
    column_record& r;
    const table_column& t;
    const dbms_info* info;

    // Null when there is no info, the type has no slot, or the slot's name is empty because the
    // data source did not report that type.
    const dbms_type_entry* entry(int sql_type) const {
        const int index = dbms_type_index(sql_type);
        if (!info || !dbms_type_index_in_table(index)) return nullptr;
        const dbms_type_entry* e = &info->type_table[index];
        return e->type_name[0] ? e : nullptr;
    }
    // The entry even when the data source did not report it (the last
    // candidate of a list).
    const dbms_type_entry* entry_or_empty(int sql_type) const {
        static const dbms_type_entry empty{};
        const int index = dbms_type_index(sql_type);
        if (!info || !dbms_type_index_in_table(index)) return &empty;
        return &info->type_table[index];
    }
    const dbms_type_entry* second_timestamp() const {
        if (!info) return nullptr;
        const dbms_type_entry* e = &info->type_table[DBMS_TYPE_ALT_TIMESTAMP];
        return e->type_name[0] ? e : nullptr;
    }
    // Fixed precision-and-scale types never fit. When there are decimals, one width position is
    // the point: width 8 with 2 decimals needs a column size of 7 and a scale limit of 2, the
    // limit being column_size when max_scale is 0.
    bool fits(const dbms_type_entry* e) const {
        if (!e || (e->type_flags & TYPEF_FIXED_PREC_SCALE)) return false;
        const int32_t d = t.format_decimals;
        const int32_t precision = d != 0 ? t.format_width - 1 : t.format_width;
        const int32_t scale_limit = e->max_scale != 0 ? e->max_scale : e->column_size;
        return precision <= e->column_size && d <= scale_limit;
    }
    const dbms_type_entry* first_of(std::initializer_list<int> types) const {
        for (int type : types)
            if (const dbms_type_entry* e = entry(type)) return e;
        return nullptr;
    }
    const dbms_type_entry* exact(int first, int second) const {
        if (fits(entry(first))) return entry(first);
        if (fits(entry(second))) return entry(second);
        return nullptr;
    }
    // The record's type changes even when no candidate is reported; a later set_and overwrites it.
    const dbms_type_entry* set_and(int16_t type, std::initializer_list<int> candidates) const {
        r.sql_type = type;
        return first_of(candidates);
    }
    // An exact number created as DOUBLE or FLOAT: the record takes the type
    // made, so its values are bound as the column holds them (no scale to
    // round them to).
    const dbms_type_entry* approximate() const {
        for (int16_t type : {DOUBLE, FLOAT})
            if (const dbms_type_entry* e = entry(type)) {
                r.sql_type = type;
                return e;
            }
        return nullptr;
    }

    // The numeric and date cases, each falling through to the next when
    // none of its candidates is reported.
    const dbms_type_entry* numeric_sequence() const {
        // Tries the record's own type and each one after it, so an unreported SMALLINT goes on to
        // INTEGER, REAL and onward; if none gives an entry, the NUMERIC slot is returned even when
        // it is empty.
        static constexpr int16_t order[] = {BIT,     TINYINT, BIGINT,  SMALLINT,  INTEGER, REAL, DOUBLE,
                                            FLOAT,   DECIMAL, NUMERIC, TIMESTAMP, DATE,    TIME};
        const int16_t* at = std::find(std::begin(order), std::end(order), r.sql_type);
        for (; at != std::end(order); ++at) {
            const dbms_type_entry* e = numeric_case(*at);
            if (e) return e;
        }
        return entry_or_empty(NUMERIC);
    }
    // DECIMAL and NUMERIC are taken only when width and decimals fit, otherwise DOUBLE or FLOAT
    // with the record retyped; a missing date or time falls back to TIMESTAMP or DATE, then to a
    // number type.
    const dbms_type_entry* numeric_case(int16_t type) const {
        const dbms_type_entry* e = nullptr;
        switch (type) {
        case FLOAT: return first_of({FLOAT, DOUBLE});
        case DECIMAL:
            if ((e = exact(DECIMAL, NUMERIC))) return e;
            return approximate();
        case NUMERIC:
            if ((e = exact(NUMERIC, DECIMAL))) return e;
            return approximate();
        case TIMESTAMP:
            if ((e = entry(TIMESTAMP))) return e;
            if ((e = set_and(DATE, {DATE}))) return e;
            return set_and(DOUBLE, {DOUBLE, FLOAT, DECIMAL, NUMERIC});
        case DATE:
        case TIME:
            if ((e = entry(type))) return e;
            if ((e = set_and(TIMESTAMP, {TIMESTAMP}))) return e;
            return set_and(DOUBLE, {DOUBLE, FLOAT, DECIMAL, NUMERIC});
        default: return entry(type);
        }
    }

    // TIMESTAMP, or the data source's second timestamp type where its size
    // suits the value's decimals better.
    const dbms_type_entry* timestamp_refined() const {
        // A column size over 19 is taken as room for fractional seconds. With 3 decimals, a
        // TIMESTAMP of 19 and a second type of 23, the second is picked; with 0 decimals, a
        // TIMESTAMP of 27 and a second type of 19, it is picked when the width is at most 20.
        const dbms_type_entry* ts = entry(TIMESTAMP);
        if (!ts) return nullptr;
        const dbms_type_entry* second = second_timestamp();
        if (!second) return ts;
        const int32_t d = t.format_decimals, w = t.format_width;
        if (d != 0 && ts->column_size <= 19 && second->column_size > 19) return second;
        if (d == 0 && ts->column_size > 19 && second->column_size <= 19 && second->column_size >= w - 1) return second;
        return ts;
    }
    const dbms_type_entry* numeric_fallback() const { return set_and(DOUBLE, {DOUBLE, FLOAT, DECIMAL, NUMERIC}); }

    // Datetime formats want a timestamp, then DATE, then a number; date and time formats want DATE
    // or TIME and otherwise become TIMESTAMP; other formats go on only to the currency check.
    const dbms_type_entry* refine(const dbms_type_entry* chosen) const {
        const dbms_type_entry* e = nullptr;
        switch (t.format_class) {
        case FORMAT_CLASS_DATETIME:
            if ((e = timestamp_refined())) return e;
            if ((e = set_and(DATE, {DATE}))) return e;
            return numeric_fallback();
        case FORMAT_CLASS_DATE:
        case FORMAT_CLASS_TIME:
            if ((e = entry(t.format_class == FORMAT_CLASS_DATE ? DATE : TIME))) return e;
            r.sql_type = TIMESTAMP;
            if ((e = timestamp_refined())) return e;
            return numeric_fallback();
        default: return currency(chosen);
        }
    }

    // Only currency formats are considered. A candidate needs a scale of at least the decimals and
    // at least width minus decimals integer digits: width 10, decimals 2 accepts max_scale 4 with
    // size 19. With a width the smallest size wins; without one, the largest.
    const dbms_type_entry* currency(const dbms_type_entry* chosen) const {
        if (!info || !t.format_name || format_is_currency(t.format_name, t.format_name_length) == 0) return chosen;
        const int32_t w = t.format_width, d = t.format_decimals;
        const dbms_currency_type* best = nullptr;
        for (const dbms_currency_type& c : info->currency_types) {
            const dbms_type_entry& e = c.entry;
            if (!e.type_name[0] || e.max_scale < d || e.column_size - e.max_scale < w - d) continue;
            if (!best || best->entry.column_size == 0 ||
                (w != 0 ? e.column_size < best->entry.column_size : e.column_size > best->entry.column_size))
                best = &c;
        }
        if (!best) return chosen;
        r.sql_type = static_cast<int16_t>(best->sql_type);
        r.desc.money = 1;
        return &best->entry;
    }

    bool db2_before_11() const { return info && (info->dbms_type & DBMS_DB2) && info->dbms_version < 11.0; }

    // The character and binary cases; the last candidate is taken even when
    // the data source did not report it.
    const dbms_type_entry* character() const {
        // Each lambda ends in the next broader one, so a binary falls through binary types to
        // VARCHAR, LONGVARCHAR, CHAR and the wide types, ending at WLONGVARCHAR even when it was
        // not reported.
        const auto chars = [&]() -> const dbms_type_entry* {
            if (const dbms_type_entry* e = first_of({CHAR, VARCHAR, LONGVARCHAR, WCHAR, WVARCHAR})) return e;
            return entry_or_empty(WLONGVARCHAR);
        };
        const auto varchars = [&]() -> const dbms_type_entry* {
            if (const dbms_type_entry* e = first_of({VARCHAR, LONGVARCHAR})) return e;
            return chars();
        };
        const auto binaries = [&](std::initializer_list<int> head) -> const dbms_type_entry* {
            if (const dbms_type_entry* e = first_of(head)) return e;
            return varchars();
        };
        switch (r.sql_type) {
        case CHAR: return chars();
        case VARCHAR: return varchars();
        case LONGVARCHAR:
            if (const dbms_type_entry* e = entry(LONGVARCHAR)) return e;
            return chars();
        case BINARY:
            // DB2 before 11 creates binaries with its CHAR or VARCHAR entry; column_type_text then
            // appends the VARBINARY name's suffix.
            if (db2_before_11()) return binaries({CHAR, LONGVARBINARY});
            return binaries({BINARY, VARBINARY, LONGVARBINARY});
        case VARBINARY:
            if (db2_before_11()) return binaries({VARCHAR, LONGVARBINARY});
            return binaries({VARBINARY, LONGVARBINARY});
        case LONGVARBINARY: return binaries({LONGVARBINARY});
        case WCHAR:
            if (const dbms_type_entry* e = first_of({WCHAR, WVARCHAR})) return e;
            return entry_or_empty(WLONGVARCHAR);
        case WVARCHAR:
            if (const dbms_type_entry* e = entry(WVARCHAR)) return e;
            return entry_or_empty(WLONGVARCHAR);
        case WLONGVARCHAR: return entry_or_empty(WLONGVARCHAR);
        default: return nullptr;
        }
    }
};

bool is_character_kind(int16_t type) {
    switch (type) {
    case CHAR: case VARCHAR: case LONGVARCHAR: case BINARY: case VARBINARY: case LONGVARBINARY: case WCHAR:
    case WVARCHAR: case WLONGVARCHAR: return true;
    default: return false;
    }
}
bool is_numeric_kind(int16_t type) {
    switch (type) {
    case BIT: case TINYINT: case BIGINT: case SMALLINT: case INTEGER: case REAL: case DOUBLE: case FLOAT:
    case DECIMAL: case NUMERIC: case TIMESTAMP: case DATE: case TIME: return true;
    default: return false;
    }
}
bool is_wide(int16_t type) { return type == WCHAR || type == WVARCHAR || type == WLONGVARCHAR; }

std::string number(int32_t value, const char* digits) {
    char area[60];
    int32_t length = static_cast<int32_t>(sizeof area);
    (void)text_put_int(value, area, &length, digits);
    return {area, static_cast<size_t>(length)};
}

}  // namespace

const dbms_type_entry* choose_column_type(column_record& r, const table_column& t, const dbms_info* info) {
    const chooser c{r, t, info};
    if (is_character_kind(r.sql_type)) return c.character();
    if (!is_numeric_kind(r.sql_type)) return nullptr;
    return c.refine(c.numeric_sequence());
}

std::string column_type_text(const dbms_type_entry& chosen, const column_record& r, const table_column& t,
                             const dbms_info* info, const char* digits,
                             const eng_keyword_pieces* kw) {
    const std::string lparen(kw->lparen.text, static_cast<size_t>(kw->lparen.length));
    const std::string rparen(kw->rparen.text, static_cast<size_t>(kw->rparen.length));
    const std::string comma(kw->comma.text, static_cast<size_t>(kw->comma.length));
    const bool db2 = info && (info->dbms_type & DBMS_DB2);
    const dbms_type_entry* type = &chosen;
    std::string text;
    if (is_character_kind(r.sql_type)) {
        // On DB2, a type with no length parameter whose size is below the varying maximum is
        // replaced by the CLOB entry.
        if (db2 && type->params_kind == 0 && type->column_size < t.varying_max_length) type = &db2_clob();
        text = type->type_name;
        if (type->params_kind != 0) {
            // Varying non-wide columns take their maximum length and others the host length, with
            // 0 falling back on the column size: a maximum of 200 gives NAME(200).
            int32_t length =
                t.host_kind == HOST_KIND_VARYING && !is_wide(r.sql_type) ? t.varying_max_length : r.host_length;
            if (length == 0) length = type->column_size;
            text += lparen + number(length, digits) + rparen;
        }
        if (db2 && info->dbms_version < 11.0 && (r.sql_type == BINARY || r.sql_type == VARBINARY)) {
            const char* varbinary = info->type_table[dbms_type_index(VARBINARY)].type_name;
            // Whatever follows the first ')' of the VARBINARY entry's name is added after the
            // length; a name with no ')' adds nothing.
            if (const char* close = std::strchr(varbinary, ')')) text += close + 1;
        }
        return text;
    }
    text = type->type_name;
    const bool sqlserver = info && (info->dbms_type & DBMS_SQLSERVER);
    const auto name_length = static_cast<int32_t>(std::strlen(type->type_name));
    // A SQL Server type named "time", trailing blanks ignored, is written with no parameter.
    if (sqlserver && text_trimmed_length(type->type_name, name_length) == 4 && std::strncmp(type->type_name, "time", 4) == 0)
        return text;
    if (type->params_kind == 0) {
        // A parameterless TIMESTAMP or TIME can still carry fraction digits the driver does not
        // list: 6 decimals against 3 gives (3), and 0 on either side adds nothing.
        const int32_t unlisted =
            r.sql_type == TIMESTAMP || r.sql_type == TIME ? driver_unlisted_fraction_digits(info, type->type_name) : 0;
        if (unlisted > 0 && t.format_decimals > 0)
            text += lparen + number(std::min<int32_t>(t.format_decimals, unlisted), digits) + rparen;
        return text;
    }
    const bool numeric_format = t.format_kind == 4 && (t.format_width != 0 || t.format_decimals != 0);
    text += lparen;
    const int32_t params_length = static_cast<int32_t>(std::strlen(type->create_params));
    if (type->params_kind == 1 && r.sql_type == TIMESTAMP &&
        text_equal_nocase(type->create_params, params_length, "scale", 5) == 1) {
        text += number(std::min<int32_t>(t.format_decimals, type->max_scale), digits);
    } else {
        // Precision is the host length, else host_decimals under a numeric format, else the column
        // size. A zero scale becomes 0 under a numeric format, or else half the precision capped
        // by max_scale: precision 15 with max_scale 6 gives (15,6).
        int32_t p = r.host_length;
        if (p == 0) p = numeric_format && r.host_decimals != 0 ? r.host_decimals : type->column_size;
        text += number(p, digits);
        if (type->params_kind == 2) {
            int32_t scale = r.host_decimals;
            if (scale == 0) scale = numeric_format ? 0 : std::min<int32_t>(p / 2, type->max_scale);
            text += comma + number(scale, digits);
        }
    }
    text += rparen;
    return text;
}
