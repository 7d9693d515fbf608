// How each host value of a written row becomes the data of its parameter:
// the slot it gets in the row array, the types it is bound with, and the
// conversion of numbers, dates, times, characters and binary values.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/bulk/external_load.h"
#include "engine/bulk/loader_values.h"
#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "engine/core/driver_facts.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/fraction_types.h"
#include "engine/query/sql_types.h"
#include "engine/text/text_datetime.h"
#include "engine/write/insert_path.h"
#include "engine/write/number_param.h"
#include "engine/write/row_insert.h"
#include "engine/write/stored_length.h"
#include "engine/write/value_range.h"
#include "host/encodings.h"
#include "host/status_codes.h"
#include "host/host_objects.h"

namespace {

constexpr int DVD_BLANK_VALUES = 6;  // YES: NULL; ZOR: NULL where the column takes it; else the substitute
constexpr int DVD_BLANK_TEXT = 7;    // the substitute of an empty value
constexpr int32_t C_CHAR = 1, C_DOUBLE = 8, C_BIT = -7, C_BINARY = -2, C_DATE = 91, C_TIME = 92, C_TIMESTAMP = 93;
constexpr int32_t SS_TIME2 = -154;
constexpr int32_t NETEZZA_BIGINT_SLOT = 20;
constexpr uint32_t DBMS_NETEZZA_BIT = 0x8000;
constexpr int64_t NULL_DATA = -1;
constexpr int32_t C_WCHAR = -8;
constexpr status_t DBU_TRANSCODE_FAILED = status_of(0x801278E5u);
constexpr double TWO_POW_63 = 9223372036854775808.0;
constexpr int32_t GUID_TEXT_LENGTH = 36;

bool is_number(int type) {
    return (type >= 2 && type <= 8) || type == sqlt::BIGINT || type == sqlt::TINYINT || type == sqlt::BIT;
}
bool is_integer(int type) {
    return type == sqlt::TINYINT || type == sqlt::SMALLINT || type == sqlt::INTEGER || type == sqlt::BIGINT;
}
bool is_binary(int type) { return type == -4 || type == -3 || type == -2; }
bool is_wide(int type) { return type == -10 || type == -9 || type == -8; }
bool netezza_bigint(const insert_call& c, const column_record& r) {
    return r.sql_type == sqlt::BIGINT && (c.dbms_type() & DBMS_NETEZZA_BIT);
}
bool has_type(const dbms_info* info, int sql_type) {
    const int index = dbms_type_index(sql_type);
    return info && dbms_type_index_in_table(index) && info->type_table[index].type_name[0] != '\0';
}
// Exponent bits all ones: the host's missing values, any NaN or infinity.
bool missing(double v) { return !std::isfinite(v); }

bool created_here(const insert_call& c) { return (c.state->flags & STATE_CREATED_HERE) != 0; }

// An integer or exact-numeric column is bound with its own SQL type, so its
// value reaches the data source exactly (the one conversion of a host
// number, engine/write/number_param.h). Microsoft Access keeps its rounded
// double road, Netezza's BIGINT its text.
number_form exact_form_of(const insert_call& c, const column_record& r) {
    if (!is_number(r.sql_type) || netezza_bigint(c, r) || (c.dbms_type() & DBMS_ACCESS)) return number_form::none;
    return exact_number_form(c.info, effective_type(r));
}

// The fraction digits an exact column is rounded to before it is sent, or
// -1 for none: an integer column holds none, and a column this write
// created holds the scale it was created with; any other column rounds as
// its data source does (whose scale the driver may not report: psqlODBC
// calls an unconstrained numeric NUMERIC(28,6)).
int32_t exact_scale(const insert_call& c, const column_record& r) {
    const int32_t type = effective_type(r);
    if (is_integer(type)) return 0;
    // A type the user gave rounds as its data source says.
    if (!created_here(c) || (r.dbtype_text.text && r.dbtype_text.length > 0)) return -1;
    const int32_t scale = r.declared_sql_type ? r.declared_decimals : r.host_decimals;
    return scale > 0 ? scale : 0;
}

// The precision an exact column is bound with.
uint64_t exact_size(const column_record& r) {
    if (r.declared_column_size) return static_cast<uint64_t>(r.declared_column_size);
    switch (effective_type(r)) {
    case sqlt::TINYINT: return 3;
    case sqlt::SMALLINT: return 5;
    case sqlt::INTEGER: return 10;
    case sqlt::BIGINT: return 19;
    default: break;
    }
    if (r.desc.column_size > 0) return r.desc.column_size;
    return r.host_length > 0 ? static_cast<uint64_t>(r.host_length) : 15;
}

// A TIME goes as text with its fraction, where the bound type stays TIME.
bool time_as_text(const insert_call& c, const column_record& r) {
    return r.sql_type == sqlt::TIME && (has_type(c.info, sqlt::TIME) || !has_type(c.info, sqlt::TIMESTAMP));
}

int32_t time_text_digits(const insert_call& c, const table_column& t, const column_record& r) {
    return loader_time_digits(c.info, created_here(c), t, r);
}

int64_t text_length(const table_column& t, const column_record& r) {
    if (t.host_kind == HOST_KIND_VARYING) return t.varying_max_length;
    return r.host_length ? r.host_length : t.value_length;
}

// A wide value: the host text (never read past its own length) transcoded
// to UTF-16 into the slot, never past the slot's end. A value whose UTF-16
// does not fit the slot is refused, never sent cut.
int32_t put_wide(insert_call& c, host_transcoder* tc, const char* text, int64_t length, char* slot, int64_t capacity,
                 int64_t* word) {
    std::memset(slot, 0, static_cast<size_t>(capacity));
    int64_t out = 0;
    transcode_status st{};
    const int32_t rc = length > 0 ? tc->ops->convert(tc, text, length, slot, capacity, &out, &st) : 0;
    if (rc != 0) {
        if (host_trace_on(c.hv, TRACE_ODBC_CALLS))
            host_call<svc::trace_printf>(c.hv, "%s", "****ERROR***** Failed to transcode data");
        return DBU_TRANSCODE_FAILED;
    }
    *word = out & ~int64_t{1};
    return 0;
}

// The session's UTF-16 transcoder when the column is of a wide type and the
// session is UTF-8: its values are bound as SQL_C_WCHAR.
host_transcoder* wide_transcoder(const insert_call& c, const column_record& r) {
    if (!is_wide(effective_type(r)) || !c.hv->locale || c.hv->locale->session_encoding != ENC_UTF8) return nullptr;
    const auto* engine = static_cast<const engine_ctx*>(c.conn->vector->slot(SLOT_ENG_PRIVATE));
    return engine ? engine->tc_session_to_utf16 : nullptr;
}

// A value its column cannot take as the driver would send it: its row is
// refused, naming the column.
int32_t refuse_value(const insert_call& c, const column_record& r, int32_t status = EXT_VALUE_RANGE) {
    return refuse_column_value(c.hv, r, status);
}
bool holds_nul(const char* text, int64_t length) {
    return length > 0 && std::memchr(text, 0, static_cast<size_t>(length)) != nullptr;
}

int32_t trimmed(const char* text, int64_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    return static_cast<int32_t>(length);
}

// The column's fraction digits, at most the microseconds a host datetime
// holds: digits past them are the double's noise, and a driver that cuts
// them (SQLite keeps milliseconds) would turn 12.123 into 12.122. A column
// this write created of the data source's timestamp type, whose format
// carries no more digits than that type holds, is sent the value rounded to
// them: the SQLite driver cuts a fraction to its milliseconds, and
// 23:59:59.999 held far from 1960 as .99898 must not arrive as .998. (With
// more digits than the type holds the values are stored cut, as the
// create's warning says.)
int32_t timestamp_fraction_digits(const insert_call& c, const table_column& t, const column_record& r) {
    int32_t digits = r.host_length > 19 ? r.host_length - 20 : 0;
    if (digits > HOST_DATETIME_DIGITS) digits = HOST_DATETIME_DIGITS;
    if (created_here(c) && has_type(c.info, sqlt::TIMESTAMP)) {
        const dbms_type_entry& made = c.info->type_table[dbms_type_index(sqlt::TIMESTAMP)];
        const int32_t held = timestamp_digits_held(made, c.info);
        if (r.host_length == made.column_size && held > 0 && held < digits && t.format_decimals <= held)
            digits = held;
    }
    return digits;
}

// The value of an exact column in its form, rounded to the planned scale;
// a rounding that changed the value is counted for the column.
int64_t put_exact(const insert_plan_column& p, number_form form, double v, char* slot) {
    bool rounded = false;
    const int64_t word = put_exact_number(form, v, p.scale, slot, &rounded);
    if (rounded && p.count_rounded) ++p.rounded;
    return word;
}

// Whether the value, rounded to the column's scale, has more digits than
// the exact column this write created holds: the data source would refuse
// the row without naming the column (SQLite's INTEGER may hold 1e300).
bool wider_than(const insert_plan_column& p, double v) {
    return p.precision > 0 && !exact_number_fits(v, p.precision, p.scale);
}

// The empty value: NULL, or the substitute text over the start of the
// (blank) slot.
void put_empty(insert_call& c, const column_record& r, char* slot, int64_t capacity, int64_t* word) {
    const optentry* mode = dravello_entry_at(c.dataset, DVD_BLANK_VALUES);
    if (dravello_is(mode, "YES") || (dravello_is(mode, "ZOR") && r.desc.nullable != 0)) {
        *word = NULL_DATA;
        return;
    }
    const optentry* text = dravello_entry_at(c.dataset, DVD_BLANK_TEXT);
    const char* given = nullptr;
    int32_t given_length = 0;
    int64_t m = option_text(text, &given, &given_length) && given ? given_length : 0;
    if (m > capacity) m = capacity;
    if (host_transcoder* tc = wide_transcoder(c, r)) {
        // The slot holds UTF-16; the substitute is cut where it fills it.
        std::memset(slot, 0, static_cast<size_t>(capacity));
        int64_t out = 0;
        transcode_status st{};
        const int32_t rc = m > 0 ? tc->ops->convert(tc, given, m, slot, capacity, &out, &st) : 0;
        *word = rc == 0 || rc == TC_TOOSMALL ? out & ~int64_t{1} : NULL_DATA;
        return;
    }
    if (m > 0) std::memcpy(slot, given, static_cast<size_t>(m));
    const int type = effective_type(r);
    if (type == sqlt::VARCHAR || type == -9) *word = m;
}

}  // namespace

void take_guid_without_braces(const insert_call& c, column_record& r) {
    if (c.record && (c.record->flags & CONN_GUID_WITHOUT_BRACE) && (r.sql_type == -11 || effective_type(r) == -11))
        r.host_length = GUID_TEXT_LENGTH;
}

bool column_is_bound(const insert_call& c, const table_column& t) {
    const column_record* r = record_of(t);
    return r && !(c.skip_read_only && r->desc.updatable == 0);
}

int32_t bound_column_count(const insert_call& c) {
    int32_t n = 0;
    for (int32_t i = 0; i < c.ctx->table->visible_count; ++i) n += column_is_bound(c, c.ctx->table->columns[i]);
    return n;
}

// Character and binary values always get a slot of their own: a substitute
// value or a cut value is written there, never into the host's row.
int32_t slot_length(const insert_call& c, const table_column& t, const column_record& r) {
    const int type = r.sql_type;
    if (type == sqlt::TIME && time_as_text(c, r)) return DT_TIME_TEXT_BYTES;
    if (type == sqlt::DATE || type == sqlt::TIME) return 6;
    if (type == sqlt::TIMESTAMP) return 16;
    if (type == SS_TIME2) return 12;
    if (netezza_bigint(c, r)) return NETEZZA_BIGINT_SLOT;
    // An exact value may be rounded: it never goes from the host row itself.
    if (const number_form f = exact_form_of(c, r); f != number_form::none) return number_form_slot_bytes(f);
    if (is_number(type)) return c.many_rows ? 8 : 0;
    int64_t n = text_length(t, r);
    if (wide_transcoder(c, r) && (c.state->flags & STATE_CREATED_HERE)) n *= 2;
    return static_cast<int32_t>(n);
}

int64_t buffer_length(const insert_call& c, const table_column& t, const column_record& r) {
    const int32_t n = slot_length(c, t, r);
    if (n == 0) return 8;  // a double bound in place
    return n;
}

char* slot_of(const stmt_rec* stmt, const col_desc& d, int32_t row) {
    const int64_t stride = (stmt->flags & INSERT_BY_COLUMN) ? d.octet_length : stmt->columns->row_width;
    return static_cast<char*>(d.param_value) + static_cast<int64_t>(row) * stride;
}

int64_t* indicator_of(const stmt_rec* stmt, col_desc& d, int32_t number, int32_t row) {
    const col_list* l = stmt->columns;
    if (stmt->indicator_offset < 0) return &d.param_length;
    if (stmt->flags & INSERT_BY_COLUMN) {
        char* words = static_cast<char*>(stmt->row_buffer) + stmt->indicator_offset;
        return reinterpret_cast<int64_t*>(words) + static_cast<int64_t>(number - 1) * l->array_rows + row;
    }
    char* base = static_cast<char*>(stmt->row_buffer) + static_cast<int64_t>(row) * l->row_width;
    return reinterpret_cast<int64_t*>(base + stmt->indicator_offset + 8 * static_cast<int64_t>(number - 1));
}

int32_t bind_insert_column(insert_call& c, stmt_rec* stmt, const table_column& t, column_record& r, col_desc& d,
                           int32_t number, int64_t* indicator, insert_bind* bound) {
    const int type = r.sql_type;
    const int eff = effective_type(r);
    int32_t c_type = C_CHAR;
    int32_t sql_type = eff;
    uint64_t size = r.declared_column_size ? static_cast<uint64_t>(r.declared_column_size) : 0;
    int32_t digits = r.declared_decimals;
    const auto timestamp_digits = [](uint64_t s) { return s > 19 ? static_cast<int32_t>(s - 20) : 0; };
    if (type == sqlt::TIME && time_as_text(c, r)) {
        const int32_t n = time_text_digits(c, t, r);
        c_type = C_CHAR;
        if (driver_has(c.info, driver_fact::refuses_time_text_fraction)) sql_type = sqlt::VARCHAR;
        size = static_cast<uint64_t>(n > 0 ? 9 + n : 8);
        digits = n;
    } else if (type == sqlt::DATE || type == sqlt::TIME) {
        c_type = type == sqlt::DATE ? C_DATE : C_TIME;
        if (!size) size = type == sqlt::DATE ? 10 : 8;
        digits = 0;
        if (!has_type(c.info, type) && has_type(c.info, sqlt::TIMESTAMP)) {
            sql_type = r.declared_sql_type ? r.declared_sql_type : sqlt::TIMESTAMP;
            size = r.declared_column_size ? r.declared_column_size : r.host_length;
            digits = r.declared_decimals ? r.declared_decimals : timestamp_digits(size);
        }
    } else if (type == sqlt::TIMESTAMP) {
        c_type = C_TIMESTAMP;
        if (!size) size = static_cast<uint64_t>(r.host_length);
        if (!r.declared_decimals) digits = timestamp_digits(size);
    } else if (type == SS_TIME2) {
        c_type = C_BINARY;
        sql_type = SS_TIME2;
        if (!size) size = static_cast<uint64_t>(r.host_length);
        if (!r.declared_decimals) digits = r.desc.decimal_digits;
    } else if (netezza_bigint(c, r)) {
        size = NETEZZA_BIGINT_SLOT;
        digits = 0;
    } else if (is_number(type)) {
        const bool db2 = (c.dbms_type() & DBMS_DB2) != 0;
        c_type = type == sqlt::BIT && db2 ? C_BIT : C_DOUBLE;
        if (!r.declared_sql_type) {
            if (type == sqlt::BIT && (has_type(c.info, sqlt::BIT) || db2)) sql_type = sqlt::BIT;
            else if (has_type(c.info, sqlt::DOUBLE)) sql_type = sqlt::DOUBLE;
            else if (has_type(c.info, sqlt::FLOAT)) sql_type = sqlt::FLOAT;
            else if (has_type(c.info, sqlt::DECIMAL)) sql_type = sqlt::DECIMAL;
            else sql_type = sqlt::NUMERIC;
        }
        if (!size) size = 15;
        if (const number_form f = exact_form_of(c, r); f != number_form::none) {
            c_type = number_form_c_type(f);
            sql_type = eff;
            size = exact_size(r);
            const int32_t scale = exact_scale(c, r);
            if (!r.declared_decimals) digits = scale >= 0 ? scale : r.desc.decimal_digits;
        }
        if (is_binary(sql_type) || sql_type == sqlt::TIME || sql_type == sqlt::DATE || sql_type == sqlt::TIMESTAMP) {
            host_call<svc::set_msg_params>(c.hv, 1, r.name.text, r.name.length);
            if (is_binary(sql_type)) return static_cast<int32_t>(0x80127844u);
            if (sql_type == sqlt::TIME) return static_cast<int32_t>(0x80127845u);
            if (sql_type == sqlt::DATE) return static_cast<int32_t>(0x80127846u);
            return static_cast<int32_t>(0x80127847u);
        }
    } else if (is_binary(type)) {
        c_type = C_BINARY;
        if (!size) size = static_cast<uint64_t>(r.host_length);
        if (!r.declared_decimals) digits = r.host_decimals;
    } else {
        if (t.host_kind == HOST_KIND_VARYING) size = static_cast<uint64_t>(t.varying_max_length);
        else if (!size) size = static_cast<uint64_t>(r.host_length ? r.host_length : t.value_length);
        if (!r.declared_decimals) digits = r.host_decimals;
        if (wide_transcoder(c, r)) c_type = C_WCHAR;
    }
    if (sql_type == -9 && (c.dbms_type() & DBMS_SQLSERVER) && size > 4000 && c.info) {
        const char* file = c.info->driver_name;
        const auto starts = [&](const char* prefix) {
            const size_t n = std::strlen(prefix);
            return strncasecmp(file, prefix, n) == 0;
        };
        if (starts("msodbcsql") || starts("sqlncli")) size = 0;
        else if (starts("sqlsrv32.dll") || starts("s0msss") || starts("ddmsss")) size = 4000;
    }
    d.sql_type = static_cast<int16_t>(sql_type);
    d.column_size = size;
    d.decimal_digits = static_cast<int16_t>(digits);
    if (bound) *bound = insert_bind{c_type, sql_type, size, digits};
    // Bound by column, a parameter's buffer length is the step from one
    // row's value to the next.
    const int64_t step = (stmt->flags & INSERT_BY_COLUMN) ? d.octet_length : 0;
    const int32_t rc = static_cast<int16_t>(
        c.cursor() ? odbc_call<ov_bindcol_fn>(c.hv, OV_SQLBINDCOL, stmt->hstmt, number, c_type, d.param_value,
                                              d.param_length, indicator, &c.diag)
                   : odbc_call<ov_bindparameter_fn>(c.hv, OV_SQLBINDPARAMETER, stmt->hstmt, number, 1, c_type,
                                                    sql_type, size, digits, d.param_value, step, indicator, &c.diag));
    if (odbc_ok(rc)) return 0;
    const int32_t reported = c.report();
    if (reported != 0) return reported;
    c.message_as_param();
    return DBU_PARAM_BIND_FAILED;
}

insert_plan_column plan_insert_column(const insert_call& c, const table_column& t, const column_record& r, col_desc& d,
                                      int32_t number) {
    insert_plan_column p{};
    p.table = &t;
    p.record = &r;
    p.desc = &d;
    p.number = number;
    // With an indicator area the bound buffer length stays in param_length;
    // without one, param_length is the value's length word as well.
    p.full = c.many_rows ? d.param_length : buffer_length(c, t, r);
    const int type = r.sql_type;
    const int eff = effective_type(r);
    const number_form exact = exact_form_of(c, r);
    p.scale = -1;
    if (type == sqlt::DATE) p.road = insert_road::date;
    else if (type == sqlt::TIME && time_as_text(c, r)) p.road = insert_road::time_text;
    else if (type == sqlt::TIME) p.road = insert_road::time;
    else if (type == SS_TIME2) p.road = insert_road::time2;
    else if (type == sqlt::TIMESTAMP) p.road = insert_road::timestamp;
    else if (is_number(type) && netezza_bigint(c, r)) p.road = insert_road::netezza_bigint;
    else if (is_number(type) && type == sqlt::BIT && (c.dbms_type() & DBMS_DB2)) p.road = insert_road::db2_bit;
    else if (exact != number_form::none) {
        p.road = exact == number_form::as_text     ? insert_road::exact_text
                 : exact == number_form::as_bigint ? insert_road::exact_bigint
                                                   : insert_road::exact_double;
        p.scale = exact_scale(c, r);
        p.count_rounded = created_here(c) && p.scale >= 0;
        // A data source that keeps any value whatever the type (SQLite) has
        // no precision to hold a value to.
        if (p.count_rounded && !driver_has(c.info, driver_fact::integers_may_hold_reals))
            p.precision = static_cast<int32_t>(exact_size(r));
    } else if (is_number(type) && !c.many_rows) p.road = insert_road::number_in_place;
    else if (is_number(type))
        p.road = (c.dbms_type() & DBMS_ACCESS) && (type == sqlt::NUMERIC || type == sqlt::DECIMAL) && r.desc.money == 0 &&
                         t.format_width > 0 && t.format_decimals >= 0 && t.format_decimals <= 308
                     ? insert_road::number_rounded
                     : insert_road::number;
    else if ((p.transcoder = wide_transcoder(c, r)) != nullptr) p.road = insert_road::wide;
    else p.road = insert_road::text;
    p.fraction_digits = p.road == insert_road::time_text ? time_text_digits(c, t, r) : timestamp_fraction_digits(c, t, r);
    p.refuse_past_9999 = refuses_dates_past_9999(c.info);
    p.refuse_nul = !is_binary(eff) && driver_has(c.info, driver_fact::text_cannot_hold_nul);
    p.text_over = text_length(t, r);
    p.by_pointer = t.host_kind == HOST_KIND_VARYING && t.varying_kind > 0;
    p.skip_brace = (c.record->flags & CONN_GUID_WITHOUT_BRACE) && eff == -11;
    const bool multibyte = c.hv->locale && c.hv->locale->multibyte > 0;
    p.binary = is_binary(eff);
    p.measured = is_binary(eff) || is_wide(eff) || eff == -1 || eff == sqlt::VARCHAR || multibyte;
    return p;
}

int32_t convert_insert_value(insert_call& c, const stmt_rec* stmt, const insert_plan_column& p, int32_t row,
                             const char* host_row) {
    const table_column& t = *p.table;
    const column_record& r = *p.record;
    const char* value = t.value_pointer ? static_cast<const char*>(t.value_pointer) : host_row + t.value_offset;
    char* slot = slot_of(stmt, *p.desc, row);
    int64_t* word = indicator_of(stmt, *p.desc, p.number, row);
    const int64_t full = p.full;
    *word = full;

    if (p.road < insert_road::wide) {
        double v;
        std::memcpy(&v, value, sizeof v);
        if (missing(v)) {
            *word = NULL_DATA;
            return 0;
        }
        int32_t invalid = 0;
        switch (p.road) {
        case insert_road::date:
            invalid = dt_to_odbc_date(v, t.format_class, reinterpret_cast<odbc_date*>(slot));
            if (invalid != 1 && p.refuse_past_9999 && date_past_9999(sqlt::DATE, slot)) return refuse_value(c, r);
            break;
        case insert_road::time:
            invalid = dt_to_odbc_time(v, t.format_class, reinterpret_cast<odbc_time*>(slot));
            break;
        case insert_road::time_text: {
            int32_t length = 0;
            invalid = dt_to_time_text(v, t.format_class, p.fraction_digits, slot, &length);
            if (invalid != 1) *word = length;
            break;
        }
        case insert_road::exact_double:
            if (wider_than(p, v)) return refuse_value(c, r);
            (void)put_exact(p, number_form::as_double, v, slot);
            break;
        case insert_road::exact_bigint:
            if (put_exact(p, number_form::as_bigint, v, slot) < 0) return refuse_value(c, r);
            break;
        case insert_road::exact_text: {
            if (wider_than(p, v)) return refuse_value(c, r);
            const int64_t length = put_exact(p, number_form::as_text, v, slot);
            if (length > 0) *word = length;
            else invalid = 1;
            break;
        }
        case insert_road::time2:
            invalid = dt_to_odbc_time2(v, t.format_class, r.desc.decimal_digits, reinterpret_cast<odbc_time2*>(slot));
            break;
        case insert_road::timestamp:
            invalid = dt_to_odbc_timestamp(v, t.format_class, p.fraction_digits, reinterpret_cast<odbc_timestamp*>(slot));
            if (invalid != 1 && p.refuse_past_9999 && date_past_9999(sqlt::TIMESTAMP, slot)) return refuse_value(c, r);
            break;
        case insert_road::netezza_bigint: {
            // A value outside the 64-bit range has no digits: its row is
            // refused, never sent with what the conversion happens to give.
            const double whole = std::trunc(v);
            if (!(whole >= -TWO_POW_63 && whole < TWO_POW_63)) return refuse_value(c, r);
            char digits[32];
            const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(whole));
            if (n <= 0 || n > NETEZZA_BIGINT_SLOT) {
                slot[0] = '*';
                *word = 1;
            } else {
                std::memcpy(slot, digits, static_cast<size_t>(n));
                *word = n;
            }
            break;
        }
        case insert_road::db2_bit:
            slot[0] = v == 1.0 ? 1 : 0;
            *word = 1;
            break;
        case insert_road::number_rounded: {
            const double pw = std::pow(10.0, t.format_decimals);
            v = v >= 0 ? std::floor(0.5 + v * pw) / pw : -std::floor(0.5 - v * pw) / pw;
            std::memcpy(slot, &v, sizeof v);
            break;
        }
        case insert_road::number:
            std::memcpy(slot, &v, sizeof v);
            break;
        default:  // bound in place
            break;
        }
        if (invalid == 1) *word = NULL_DATA;
        return 0;
    }

    // Wide values: transcoded from the host value straight into the slot.
    if (p.road == insert_road::wide) {
        const char* text = value;
        int64_t length = t.value_length;
        if (p.by_pointer) {
            const host_varying_value v = host_varying_at(t, value, host_row);
            text = v.text;
            length = v.length;
        } else {
            if (p.text_over < length) length = p.text_over;
            length = trimmed(value, length);
        }
        if (length == 0) {
            put_empty(c, r, slot, full, word);
            return 0;
        }
        if (p.refuse_nul && holds_nul(text, length)) return refuse_value(c, r, DBU_VALUE_NUL);
        return put_wide(c, p.transcoder, text, length, slot, full, word);
    }

    // Characters and binary values: copied into the slot, never past the
    // host value itself, then measured there.
    int64_t copied;
    if (p.by_pointer) {
        const host_varying_value v = host_varying_at(t, value, host_row);
        copied = v.length < full ? v.length : full;
        if (copied > 0) std::memcpy(slot, v.text, static_cast<size_t>(copied));
        if (copied < full) std::memset(slot + copied, ' ', static_cast<size_t>(full - copied));
    } else {
        const int64_t from = p.skip_brace && t.value_length > 0 && value[0] == '{' ? 1 : 0;
        const int64_t own = t.value_length - from;
        copied = own < full ? own : full;
        if (copied > 0) std::memcpy(slot, value + from, static_cast<size_t>(copied));
        if (copied < full) std::memset(slot + copied, ' ', static_cast<size_t>(full - copied));
    }
    const int64_t measured = stored_value_length(p.binary, p.by_pointer, slot, copied);
    if (measured == 0) {
        put_empty(c, r, slot, full, word);
        return 0;
    }
    if (p.refuse_nul && holds_nul(slot, measured)) return refuse_value(c, r, DBU_VALUE_NUL);
    if (p.measured) *word = measured;
    return 0;
}

bool refuses_row_only(int32_t status) { return status == EXT_VALUE_RANGE || status == DBU_VALUE_NUL; }

void report_insert_rounding(const host_vector* hv, const insert_plan* plan) {
    if (!hv || !plan) return;
    for (int32_t i = 0; i < plan->count; ++i) {
        const insert_plan_column& p = plan->columns[i];
        if (p.rounded == 0) continue;
        const counted_text& name = p.record->name;
        report_column_rounded(hv, name.text, name.length, static_cast<int64_t>(p.rounded), p.scale, true);
    }
}
