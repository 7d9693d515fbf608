// The parameter types, slots and value conversion of row update and delete,
// and the comparison of a new row with the row last read.
#include "engine/write/update_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "records/driver_records.h"
#include "engine/core/option_lookup.h"
#include "engine/query/dravello_opts.h"
#include "engine/query/number_fetch.h"
#include "engine/query/read_columns.h"
#include "engine/query/sql_types.h"
#include "engine/query/time_fetch.h"
#include "engine/text/text_datetime.h"
#include "engine/core/driver_facts.h"
#include "engine/write/insert_path.h"
#include "engine/write/row_update.h"
#include "engine/write/stored_length.h"
#include "engine/write/value_range.h"
#include "engine/bulk/external_load.h"

namespace {

constexpr int DVD_BLANK_VALUES = 6;  // YES: NULL; ZOR: NULL where the column takes it; else the substitute
constexpr int DVD_BLANK_TEXT = 7;    // the substitute of an empty value
constexpr int32_t C_CHAR = 1, C_DOUBLE = 8, C_BIT = -7, C_BINARY = -2, C_WCHAR = -8, C_DATE = 91, C_TIME = 92,
                  C_TIMESTAMP = 93;
constexpr int32_t C_SBIGINT = -25, C_UBIGINT = -27;
constexpr int32_t GUID_TYPE = -11;
constexpr int64_t NULL_DATA = -1;
// The fraction digits a host datetime holds: digits past them are the
// double's noise.
constexpr int32_t HOST_FRACTION_DIGITS = 6;

bool is_number(int type) { return sqlt_numeric(type); }
bool is_binary(int type) { return type == -4 || type == -3 || type == -2; }
bool is_wide(int type) { return type == -10 || type == -9 || type == -8; }

// The test is false with no info, with an index outside the table, or with an entry whose type
// name is empty.
bool has_type(const dbms_info* info, int sql_type) {
    const int index = dbms_type_index(sql_type);
    return info && dbms_type_index_in_table(index) && info->type_table[index].type_name[0] != '\0';
}
// With no info, this is 0, which fraction_digits turns into no fraction digits.
int32_t timestamp_size(const dbms_info* info) {
    return info ? info->type_table[dbms_type_index(sqlt::TIMESTAMP)].column_size : 0;
}
// Nineteen characters hold a timestamp to its seconds and one more the point, so a size of 23
// gives 3 digits and 26 gives 6; 19 or less gives 0.
int32_t fraction_digits(uint64_t size) { return size > 19 ? static_cast<int32_t>(size - 20) : 0; }

// A column of whole numbers as the data source describes it: the engine's
// own statement writes it as a 64-bit integer, exactly.
bool integer_column(const column_record& r) {
    // The described type decides, not the record's type, and BIT counts as a whole number here.
    const int t = r.desc.sql_type;
    return t == sqlt::BIGINT || t == sqlt::INTEGER || t == sqlt::SMALLINT || t == sqlt::TINYINT || t == sqlt::BIT;
}

// DOUBLE, FLOAT, DECIMAL or NUMERIC: the first the data source names.
int32_t number_sql_type(const dbms_info* info, bool try_double) {
    // With try_double false, DOUBLE is skipped; NUMERIC is the answer even when the data source
    // names none of the four.
    if (try_double && has_type(info, sqlt::DOUBLE)) return sqlt::DOUBLE;
    if (has_type(info, sqlt::FLOAT)) return sqlt::FLOAT;
    if (has_type(info, sqlt::DECIMAL)) return sqlt::DECIMAL;
    return sqlt::NUMERIC;
}

// The digits of an integer or exact type described without a size.
uint64_t exact_digits(int type) {
    // The default of 15 matches the size given to parameters sent as doubles.
    switch (type) {
    case sqlt::TINYINT: return 3;
    case sqlt::SMALLINT: return 5;
    case sqlt::INTEGER: return 10;
    case sqlt::BIGINT: return 19;
    default: return 15;
    }
}

// A varying column's room is its maximum length; a fixed one uses the record's host length, or the
// column's value length when that is 0.
int64_t text_room(const table_column& t, const column_record& r) {
    if (t.host_kind == HOST_KIND_VARYING) return t.varying_max_length;
    return r.host_length ? r.host_length : t.value_length;
}

// Only trailing blanks go: an all-blank value gives 0.
int64_t trimmed(const char* text, int64_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

// Copying the bytes reads a row value at any alignment.
double number_at(const char* at) {
    double v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// DBU_UPDATERR naming the column whose type cannot hold its new value.
int32_t value_too_wide(update_call& c, const column_record& r) {
    // A column without a name text gives the message an empty name.
    std::string text = "the new value of column ";
    text.append(r.name.text ? r.name.text : "", static_cast<size_t>(r.name.text ? r.name.length : 0));
    text += " does not fit its type";
    host_call<svc::set_msg_params>(c.hv, 1, text.data(), static_cast<int32_t>(text.size()));
    return DBU_UPDATERR;
}

// An exact column whose described precision and scale are its limits (not
// psqlODBC's NUMERIC(28,6) of an unconstrained numeric).
bool holds_precision(const update_call& c, const column_record& r) {
    // When the driver has the fact, NUMERIC(28,6) gives false while NUMERIC(28,4) gives true; a
    // size of 0 always gives false.
    const int type = r.desc.sql_type;
    if ((type != sqlt::NUMERIC && type != sqlt::DECIMAL) || r.desc.column_size == 0) return false;
    return !(driver_has(c.info, driver_fact::describes_unconstrained_numeric_as_28_6) && r.desc.column_size == 28 &&
             r.desc.decimal_digits == 6);
}

// Date and time values into their structures; 1 when the value cannot be one.
int32_t convert_datetime(int type, double v, const table_column& t, int32_t digits, char* slot) {
    // DATE, TIME and this one type get their own structures; any other type is converted as a
    // timestamp.
    if (type == sqlt::DATE) return dt_to_odbc_date(v, t.format_class, reinterpret_cast<odbc_date*>(slot));
    if (type == sqlt::TIME) return dt_to_odbc_time(v, t.format_class, reinterpret_cast<odbc_time*>(slot));
    if (type == SQLT_SS_TIME2) return dt_to_odbc_time2(v, t.format_class, digits, reinterpret_cast<odbc_time2*>(slot));
    return dt_to_odbc_timestamp(v, t.format_class, digits, reinterpret_cast<odbc_timestamp*>(slot));
}

}  // namespace

// The status that report() returns takes precedence when it is nonzero; only otherwise is the
// message moved into the message parameters and the caller's status returned.
int32_t update_call::failure(int32_t status) {
    const int32_t reported = report();
    if (reported != 0) return reported;
    message_as_param();
    return status;
}

// The buffer is initialised only while it has no text yet, with the default size read as a 32-bit
// word of the connection vector; it is reset on every call, and any failure of either step becomes
// X_ENOMEM.
int32_t update_call::sql_init(sql_buffer* sql) {
    dbms_vector* v = conn->vector;
    const int32_t size = v->word32(8 * static_cast<size_t>(SLOT_ENG_SQLBUF_DEFAULT_SIZE));
    int32_t rc = sql->text ? 0 : v->op<eng_sqlbuf_init_fn>(SLOT_ENG_SQLBUF_INIT)(engine_pool(), sql, size);
    if (rc == 0) rc = v->op<eng_sqlbuf_reset_fn>(SLOT_ENG_SQLBUF_RESET)(sql);
    return rc == 0 ? 0 : X_ENOMEM;
}

sql_writer update_call::writer(sql_buffer* sql) const {
    return sql_writer{sql, conn->vector->op<eng_sqlbuf_append_fn>(SLOT_ENG_SQLBUF_APPEND)};
}

// A host number or datetime that is NaN or infinite is read as a missing value, and it goes as
// NULL.
bool host_value_missing(const char* at) { return !std::isfinite(number_at(at)); }

// Only the four integer types are rounded, by put_exact_number with scale 0 into a double; BIT and
// every other type keep their fraction, which is why put_update_number still has to check for one.
double update_number_value(const column_record& r, double v) {
    const int t = r.desc.sql_type;
    if (t != sqlt::BIGINT && t != sqlt::INTEGER && t != sqlt::SMALLINT && t != sqlt::TINYINT) return v;
    double whole = v;
    (void)put_exact_number(number_form::as_double, v, 0, reinterpret_cast<char*>(&whole), nullptr);
    return whole;
}

bool put_update_number(const column_record& r, number_fetch as, double v, char* slot) {
    const double whole = update_number_value(r, v);
    // A fraction left (a BIT's) is no 64-bit integer.
    if (as == number_fetch::as_sbigint)
        return whole == std::trunc(whole) && put_exact_number(number_form::as_bigint, whole, 0, slot, nullptr) >= 0;
    return double_to_number(as, whole, slot);
}

// A fixed column is the value_length bytes at its offset; a varying column is read through
// host_varying_at with its own length.
text_value text_of(const table_column& t, const char* row) {
    const char* value = row + t.value_offset;
    if (t.host_kind != HOST_KIND_VARYING) return {value, t.value_length};
    const host_varying_value v = host_varying_at(t, value, row);
    return {v.text, v.length};
}

// True means send NULL: mode YES always, mode ZOR only for a nullable column. Otherwise text and
// length become the DVD_BLANK_TEXT substitute, or null and 0 when none is set.
bool empty_goes_as_null(update_call& c, const column_record& r, const char** text, int32_t* length) {
    const optentry* mode = dravello_entry_at(c.dataset, DVD_BLANK_VALUES);
    if (dravello_is(mode, "YES") || (dravello_is(mode, "ZOR") && r.desc.nullable != 0)) return true;
    *text = nullptr;
    *length = 0;
    const char* given = nullptr;
    int32_t given_length = 0;
    if (option_text(dravello_entry_at(c.dataset, DVD_BLANK_TEXT), &given, &given_length) && given) {
        *text = given;
        *length = given_length;
    }
    return false;
}

// The result is -1 with no session transcoder or on a failed conversion, 0 for empty text without
// calling the converter, and otherwise the bytes produced.
int64_t text_to_utf16(update_call& c, const char* text, int64_t length, char* out, int64_t capacity) {
    const engine_ctx* engine = c.engine();
    host_transcoder* tc = engine ? engine->tc_session_to_utf16 : nullptr;
    if (!tc) return -1;
    if (length == 0) return 0;
    int64_t produced = 0;
    transcode_status st{};
    if (tc->ops->convert(tc, text, length, out, capacity, &produced, &st) != 0) return -1;
    return produced;
}

// The driver fact forces 6 digits; the clamp then bounds the result, so 9 described digits give 6
// and -1 gives 0.
int32_t update_time_digits(const update_call& c, const column_record& r) {
    int32_t digits = r.desc.decimal_digits;
    if (driver_has(c.info, driver_fact::describes_time_without_fraction_digits)) digits = HOST_FRACTION_DIGITS;
    return std::clamp(digits, 0, HOST_FRACTION_DIGITS);
}

namespace {

// A TIME goes as its text with the fraction digits of its column.
param_type time_text_param(const update_call& c, const column_record& r) {
    // The size is eight characters for hh:mm:ss plus a point and the digits, so 3 digits give 12
    // and 0 digits give 8.
    param_type p;
    p.c_type = C_CHAR;
    p.sql_type = driver_has(c.info, driver_fact::refuses_time_text_fraction) ? sqlt::VARCHAR : sqlt::TIME;
    p.digits = update_time_digits(c, r);
    p.size = 8 + (p.digits > 0 ? p.digits + 1 : 0);
    p.slot_size = TIME_TEXT_BYTES;
    return p;
}

}  // namespace

// The own_row form handles TIME, TIMESTAMP and integer columns itself and sends every other type
// as the positioned form; the row_id form sends numbers as doubles; the positioned form follows
// what the data source names.
param_type update_param_type(update_call& c, const table_column& t, const column_record& r, update_form form) {
    param_type p;
    const int type = r.sql_type;
    // The bit test looks at both the record's type and the described type, so either one being BIT
    // picks the bit branches below.
    const bool db2 = (c.dbms_type() & DBMS_DB2) != 0;
    const bool bit = type == sqlt::BIT || r.desc.sql_type == sqlt::BIT;
    if (form == update_form::own_row) {
        if (type == sqlt::TIME) return time_text_param(c, r);
        if (type == sqlt::TIMESTAMP) {
            p.c_type = C_TIMESTAMP;
            p.sql_type = sqlt::TIMESTAMP;
            p.size = r.desc.column_size;
            p.digits = std::min(fraction_digits(p.size), HOST_FRACTION_DIGITS);
            p.slot_size = 16;
            return p;
        }
        if (is_number(type) && integer_column(r)) {
            p.c_type = r.desc.unsigned_bigint ? C_UBIGINT : C_SBIGINT;
            p.sql_type = sqlt::BIGINT;
            p.size = r.desc.unsigned_bigint ? 20 : 19;
            p.slot_size = 8;
            return p;
        }
        // From here, an own_row column is treated exactly as a positioned one.
        form = update_form::positioned;
    }
    // A positioned TIME goes as a time structure typed TIMESTAMP only when the data source names
    // no TIME type but does name TIMESTAMP; otherwise it goes as text.
    const bool time_as_timestamp =
        type == sqlt::TIME && form == update_form::positioned && !has_type(c.info, type) && has_type(c.info, sqlt::TIMESTAMP);
    if (type == sqlt::TIME && !time_as_timestamp) return time_text_param(c, r);
    if (type == sqlt::DATE || type == sqlt::TIME) {
        p.c_type = type == sqlt::DATE ? C_DATE : C_TIME;
        p.sql_type = type;
        p.size = type == sqlt::DATE ? 10 : 8;
        p.slot_size = 8;
        // A DATE is widened to TIMESTAMP in the same case, taking the data source's timestamp size
        // and the fraction digits that size implies.
        if (form == update_form::positioned && !has_type(c.info, type) && has_type(c.info, sqlt::TIMESTAMP)) {
            p.sql_type = sqlt::TIMESTAMP;
            p.size = static_cast<uint64_t>(timestamp_size(c.info));
            p.digits = fraction_digits(p.size);
        }
    } else if (type == sqlt::TIMESTAMP) {
        p.c_type = C_TIMESTAMP;
        p.sql_type = sqlt::TIMESTAMP;
        // The positioned form uses the column's own described size; the row_id form uses the data
        // source's TIMESTAMP size.
        p.size = form == update_form::positioned ? r.desc.column_size : static_cast<uint64_t>(timestamp_size(c.info));
        p.digits = fraction_digits(p.size);
        p.slot_size = 16;
    } else if (type == SQLT_SS_TIME2) {
        // This type travels as 16 binary bytes with 7 fraction digits.
        p.c_type = C_BINARY;
        p.sql_type = SQLT_SS_TIME2;
        p.size = 16;
        p.digits = 7;
        p.slot_size = 16;
    } else if (const number_form f = form == update_form::row_id || bit ? number_form::none
                                                                      : exact_number_form(c.info, r.desc.sql_type);
               is_number(type) && f != number_form::none) {
        // As the write sends it: the column's own type, exactly.
        p.number = f;
        p.c_type = number_form_c_type(f);
        p.sql_type = r.desc.sql_type;
        // A column described without a size takes exact_digits, so an INTEGER gets 10 and a
        // NUMERIC without a size gets 15.
        p.size = r.desc.column_size > 0 ? r.desc.column_size : exact_digits(r.desc.sql_type);
        p.digits = r.desc.decimal_digits;
        p.slot_size = round_up(number_form_slot_bytes(f), 8);
    } else if (is_number(type)) {
        p.size = 15;
        p.slot_size = 8;
        p.c_type = C_DOUBLE;
        // Row ids compare as DOUBLE. A BIT goes as BIT when the source names it or on DB2, and
        // otherwise as the first number type excluding DOUBLE.
        if (form == update_form::row_id) {
            p.sql_type = sqlt::DOUBLE;
        } else if (bit) {
            if (db2) p.c_type = C_BIT;
            p.sql_type = has_type(c.info, sqlt::BIT) || db2 ? sqlt::BIT : number_sql_type(c.info, false);
        } else {
            p.sql_type = number_sql_type(c.info, true);
        }
    } else if (is_binary(type) && form == update_form::positioned) {
        p.c_type = C_BINARY;
        p.sql_type = type;
        p.size = static_cast<uint64_t>(r.host_length);
        p.slot_size = round_up(text_room(t, r), 8);
    } else {
        p.c_type = C_CHAR;
        p.sql_type = type;
        p.size = static_cast<uint64_t>(r.host_length ? r.host_length : text_room(t, r));
        p.slot_size = round_up(text_room(t, r), 8);
        // Wide columns go as UTF-16 only when a session transcoder exists; a text room of 10 gives
        // 2*10+2 = 22 bytes, rounded up to 24.
        if (form == update_form::positioned && is_wide(type) && c.engine() && c.engine()->tc_session_to_utf16) {
            // UTF-16 needs two bytes a unit and room for the terminator.
            p.c_type = C_WCHAR;
            p.size = r.desc.column_size;
            p.slot_size = round_up(2 * text_room(t, r) + 2, 8);
        }
    }
    // Every slot gets at least 8 bytes.
    if (p.slot_size <= 0) p.slot_size = 8;
    return p;
}

// Fills one slot and its length word from the new row: numbers and datetimes come from a host
// double, and everything else from text, with NULL_DATA marking NULL. It returns 0, or a refusal
// status with the message already set.
int32_t fill_update_param(update_call& c, const table_column& t, const column_record& r, const param_type& p,
                          const char* new_row, char* slot, int64_t* word, update_form form) {
    const int type = r.sql_type;
    const char* value = new_row + t.value_offset;
    if (is_number(type) || sqlt_datetime(type)) {
        if (host_value_missing(value)) {
            *word = NULL_DATA;
            return 0;
        }
        const double v = number_at(value);
        if (p.c_type == C_SBIGINT || p.c_type == C_UBIGINT) {
            // Rounded to a whole number as the write rounds it (2.5 is 3),
            // then held by the column's own range, unsigned included.
            const number_fetch as = p.c_type == C_UBIGINT ? number_fetch::as_ubigint : number_fetch::as_sbigint;
            if (!put_update_number(r, as, v, slot)) return value_too_wide(c, r);
            *word = 8;
            return 0;
        }
        if (type == sqlt::TIME && p.c_type == C_CHAR) {
            // Its text with its fraction, hours not carried into a day.
            int32_t length = 0;
            *word = dt_to_time_text(v, t.format_class, p.digits, slot, &length) != 0 ? NULL_DATA : length;
            return 0;
        }
        if (sqlt_datetime(type)) {
            // This type uses the column's described digits, not the fixed 7 of its parameter.
            const int32_t digits = type == SQLT_SS_TIME2 ? r.desc.decimal_digits : p.digits;
            const int32_t invalid = convert_datetime(type, v, t, digits, slot);
            // A date the driver would store as the zero date, refused as the write refuses it.
            if (invalid != 1 && (type == sqlt::DATE || type == sqlt::TIMESTAMP) && refuses_dates_past_9999(c.info) &&
                date_past_9999(type, slot))
                return refuse_column_value(c.hv, r, EXT_VALUE_RANGE);
            *word = invalid == 1 ? NULL_DATA : p.slot_size;
        } else if (p.number != number_form::none) {
            // A value its exact column cannot hold is refused by name, never
            // sent for the data source to fail without naming it.
            if (!integer_column(r) && holds_precision(c, r) &&
                !exact_number_fits(v, static_cast<int32_t>(r.desc.column_size), r.desc.decimal_digits))
                return value_too_wide(c, r);
            // An integer column keeps no fraction; any other rounds as its
            // data source does.
            *word = put_exact_number(p.number, v, integer_column(r) ? 0 : -1, slot, nullptr);
            if (*word < 0) return value_too_wide(c, r);
        } else if (p.c_type == C_BIT) {
            // Only exactly 1.0 becomes 1: the values 0.5 and 2 both become 0.
            slot[0] = v == 1.0 ? 1 : 0;
            *word = 1;
        } else {
            std::memcpy(slot, &v, sizeof v);
            *word = sizeof v;
        }
        return 0;
    }

    // Text is clipped to the column's room before any other handling.
    text_value tv = text_of(t, new_row);
    const int64_t room = text_room(t, r);
    if (tv.length > room) tv.length = room;
    // A GUID written without its braces drops them only when it has them.
    if (form == update_form::own_row) form = update_form::positioned;
    if (form == update_form::positioned && (c.record->flags & CONN_GUID_WITHOUT_BRACE) &&
        (type == GUID_TYPE || r.desc.sql_type == GUID_TYPE) && tv.length > 0 && tv.text[0] == '{') {
        // "{abc}" becomes "abc", and "{abc}  " also becomes "abc" because the blanks are trimmed
        // before the brace test; "{abc" keeps "abc" with only its opening brace dropped.
        ++tv.text;
        --tv.length;
        const int64_t end = trimmed(tv.text, tv.length);
        if (end > 0 && tv.text[end - 1] == '}') tv.length = end - 1;
    }
    int64_t length = stored_value_length(is_binary(type), t.host_kind == HOST_KIND_VARYING, tv.text, tv.length);
    const char* text = tv.text;
    if (length == 0) {
        int32_t given = 0;
        if (empty_goes_as_null(c, r, &text, &given)) {
            *word = NULL_DATA;
            return 0;
        }
        // The substitute for an empty value is clipped to the room; with no substitute, the length
        // stays 0 and the text is null.
        length = given < room ? given : room;
    }
    // Embedded NUL bytes are refused by column name for drivers whose text cannot hold them.
    if (!is_binary(type) && driver_has(c.info, driver_fact::text_cannot_hold_nul) && length > 0 &&
        std::memchr(text, 0, static_cast<size_t>(length))) {
        host_call<svc::set_msg_params>(c.hv, 1, r.name.text, r.name.text ? r.name.length : 0);
        return DBU_VALUE_NUL;
    }
    if (p.c_type == C_WCHAR) {
        // The capacity is two bytes short of the slot, so the terminator written below always
        // fits.
        const int64_t bytes = text_to_utf16(c, text, length, slot, p.slot_size - 2);
        if (bytes < 0) {
            if (host_trace_on(c.hv, TRACE_ODBC_CALLS))
                host_call<svc::trace_printf>(c.hv, "****ERROR***** Failed to transcode data");
            return DBU_TRANSCODE;
        }
        slot[bytes] = slot[bytes + 1] = 0;
        *word = bytes;
        return 0;
    }
    const int64_t bound = p.slot_size;
    // The copy is bounded by the slot; the rest is padded with blanks for CHAR and with zeros for
    // other types.
    const int64_t n = length < bound ? length : bound;
    if (n > 0) std::memcpy(slot, text, static_cast<size_t>(n));
    if (n < bound) std::memset(slot + n, type == sqlt::CHAR ? ' ' : 0, static_cast<size_t>(bound - n));
    const bool multibyte = c.hv->locale && c.hv->locale->multibyte > 0;
    // These types send the bytes actually copied instead of the padded room; in the positioned
    // form, so does any text under a multibyte locale.
    const bool own_length = type == sqlt::VARCHAR || type == sqlt::LONGVARCHAR || is_wide(type) || is_binary(type) ||
                            (form == update_form::positioned && multibyte);
    // Row ids send the real length only for VARCHAR. Otherwise a CHAR without its own length sends
    // its padded room: "ab" in a room of 10 goes as 10 bytes.
    if (form == update_form::row_id) *word = type == sqlt::VARCHAR ? n : room;
    else *word = own_length || type != sqlt::CHAR ? n : room;
    // The length word never exceeds the slot.
    if (*word > bound) *word = bound;
    return 0;
}

// Marks each read column 2 when the new row holds the same value as the last row read and 1
// otherwise. The old buffer is walked in column order: 8 bytes for a number or datetime, 16 for a
// varying value with its length at +8, and value_limit rounded up to 8 for anything else.
void compute_change_marks(stmt_ctx* ctx, const void* new_row, int16_t* marks, int32_t count) {
    const read_columns cols(ctx);
    const stmt_rec* rec = cols.rec;
    const auto* old = rec ? static_cast<const char*>(rec->value_buffer) : nullptr;
    const int64_t size = rec ? rec->value_buffer_size : 0;
    const auto* row = static_cast<const char*>(new_row);
    int64_t at = 0;
    // The walk stops at the smaller of the read columns and the caller's count; a column the old
    // buffer is too short for stays marked changed.
    for (int32_t k = 0; k < cols.count && k < count; ++k) {
        const read_column col = cols.at(k);
        const table_column& t = *col.column;
        const int16_t type = col.record->sql_type;
        const char* now = row + t.value_offset;
        bool same = false;
        if (sqlt_numeric(type) || sqlt_datetime(type)) {
            if (old && at + 8 <= size) {
                // Two missing values count as equal even when their bytes differ, such as two
                // different NaNs.
                const bool both_missing = host_value_missing(now) && host_value_missing(old + at);
                same = both_missing || std::memcmp(now, old + at, 8) == 0;
            }
            at += 8;
        } else if (t.host_kind == HOST_KIND_VARYING) {
            if (old && at + 16 <= size) {
                int32_t old_length = 0;
                // The old length sits 8 bytes into the 16-byte entry.
                std::memcpy(&old_length, old + at + 8, sizeof old_length);
                // The lengths as the rows hold them: -1 (NULL) is not 0 ('').
                const text_value tv = text_of(t, row);
                int32_t new_length = 0;
                // The new length is read at the column's own length offset when it has one, and at
                // the value offset plus 8 otherwise.
                std::memcpy(&new_length, row + (t.varying_length_offset ? t.varying_length_offset : t.value_offset + 8),
                            sizeof new_length);
                // Equal lengths of 0 or less need no byte compare, but -1 (NULL) and 0 ('') stay
                // different.
                same = new_length == old_length &&
                       (old_length <= 0 || (tv.text && varying_text(old + at) &&
                                            std::memcmp(tv.text, varying_text(old + at), static_cast<size_t>(old_length)) == 0));
            }
            at += 16;
        } else {
            const int64_t n = value_limit(col);
            if (old && at + n <= size) same = std::memcmp(now, old + at, static_cast<size_t>(n)) == 0;
            at += round_up(n, 8);
        }
        // The 2 marks an unchanged column and the 1 a changed one.
        marks[k] = same ? 2 : 1;
    }
}
