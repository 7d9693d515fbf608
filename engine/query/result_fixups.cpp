// The per-column fix-ups at the end of a result-set describe.
#include "engine/core/driver_facts.h"
#include "engine/core/option_lookup.h"
#include "records/option_names.h"
#include "engine/query/describe_flags.h"
#include "engine/query/result_describe.h"
#include "engine/query/result_describe_parts.h"

namespace {

constexpr int16_t CHAR = 1, VARCHAR = 12, LONGVARCHAR = -1, WCHAR = -8, WVARCHAR = -9, WLONGVARCHAR = -10;
constexpr int16_t VARBINARY = -3, BIGINT = -5, GUID = -11, TIME2 = -154, DOUBLE = 8;
constexpr int16_t BIT = -7, INTEGER = 4;
constexpr int16_t TYPE_DATE = 91, TYPE_TIME = 92, TYPE_TIMESTAMP = 93;
constexpr int64_t LONGEST_VALUE = 32767;
// What psqlODBC takes from the type modifier of a type it does not know, as
// from a varchar's, whose modifier counts 4 bytes more than its length.
constexpr int64_t UNKNOWN_MODIFIER_TAKEN = 4;
constexpr int64_t GUID_TEXT = 38;  // with braces
constexpr int64_t TIMESTAMP_STRUCT_BYTES = 16, TIME2_STRUCT_BYTES = 12;

bool is_wide(int16_t t) { return t == WCHAR || t == WVARCHAR || t == WLONGVARCHAR; }
bool is_character(int16_t t) { return t == CHAR || t == VARCHAR || t == LONGVARCHAR || is_wide(t); }
bool is_datetime(int16_t t) { return t == TYPE_DATE || t == TYPE_TIME || t == TYPE_TIMESTAMP || t == TIME2; }

// A text column whose type name names a number: a whole number as BIGINT,
// any other as DOUBLE, as the data source holds them.
void read_as_number(col_desc& e) {
    const bool whole = e.named_number == COL_NAMED_INTEGER;
    e.sql_type = whole ? BIGINT : DOUBLE;
    e.column_size = whole ? 20 : 15;
    e.decimal_digits = 0;
    e.octet_length = 8;
}

// psqlODBC's oid and xid: an INTEGER it calls unsigned, 0 to 4294967295, is
// an unsigned BIGINT, so a copy holds it and no integer arithmetic of the
// server (mod) is asked of it.
void widen_unsigned(col_desc& e) {
    if (e.sql_type != INTEGER || !e.unsigned_bigint) return;
    e.sql_type = BIGINT;
    e.column_size = 10;
    e.octet_length = 20;
}

// A type the driver has no name for, described by a size of its own: its
// text is the value as the server writes it (a bit(5) 10000), read as text
// of a length that holds it.
void read_as_server_text(col_desc& e, int64_t size_added) {
    e.sql_type = VARCHAR;
    e.column_size += static_cast<uint64_t>(size_added);
    e.octet_length = static_cast<int64_t>(e.column_size);
    e.decimal_digits = 0;
}

}  // namespace

void fix_up_entries(describe_call& c, col_list* list, bool scanned) {
    const bool char_as_binary = option_is_word(option_entry(c.dataset, DS_CHAR_AS_BINARY), "YES");
    const bool input = c.ctx->open_flags & OPEN_INPUT;
    const bool string_dates = input && option_is_word(option_pick(c.dataset, NO_ENTRY, c.libname, LIB_STRINGDATES), "YES");
    const bool guid_as_text = input && c.record && (c.record->flags & CONN_PRESERVE_GUID_NO);
    const engine_ctx* engine = c.engine();
    const bool utf16_transcoder = engine && engine->tc_session_to_utf16;
    const bool keep_driver_octets = host_session_utf8(c.hv) || (c.hv->locale && c.hv->locale->let_stand);
    // A driver that counts the characters of a character column for its
    // octet length: the column holds n characters of the session encoding,
    // whichever type it describes it as (psqlODBC's varchar(n) past 255 is
    // LONGVARCHAR(n)).
    // So does a wide column whose text is fetched narrow, in the session's
    // encoding: n characters, not n UTF-16 units.
    const int64_t session_width = engine && engine->session_char_width > 1 ? engine->session_char_width : 1;
    const int64_t bytes_per_character =
        driver_has(c.info, driver_fact::octet_length_counts_characters) ? session_width : 1;
    const int64_t narrow_wide_bytes = driver_has(c.info, driver_fact::text_fetched_narrow) ? session_width : 1;
    int64_t timestamp_size = 0;
    if (c.info) timestamp_size = c.info->type_table[dbms_type_index(TYPE_TIMESTAMP)].column_size;
    const bool named_numbers = driver_has(c.info, driver_fact::describes_number_types_as_text) &&
                               !(c.read() && (c.read()->flags & READ_CATALOG_KINDS));
    const bool unknown_by_modifier = driver_has(c.info, driver_fact::describes_unknown_types_by_modifier);
    const bool unsigned_integers_wider = driver_has(c.info, driver_fact::describes_unsigned_32_bits_as_integer);

    for (int32_t i = 0; i < list->count; ++i) {
        col_desc& e = list->entries[i];
        if (named_numbers && (e.named_number == COL_NAMED_INTEGER || e.named_number == COL_NAMED_NUMBER) &&
            is_character(e.sql_type))
            read_as_number(e);
        if (unknown_by_modifier && e.named_number == COL_NAMED_UNKNOWN && (is_character(e.sql_type) || e.sql_type == BIT))
            read_as_server_text(e, UNKNOWN_MODIFIER_TAKEN);
        if (unsigned_integers_wider) widen_unsigned(e);
        const int16_t described = e.sql_type;
        if (is_character(described)) {
            if (char_as_binary) e.sql_type = VARBINARY;
            const bool measured = scanned && find_length_function(c.info, described);
            if (!measured && bytes_per_character > 1 && !is_wide(described) &&
                e.octet_length == static_cast<int64_t>(e.column_size) && e.column_size < static_cast<uint64_t>(LONGEST_VALUE))
                e.octet_length = bytes_per_character * static_cast<int64_t>(e.column_size);
            if (!measured && is_wide(described) && e.column_size < static_cast<uint64_t>(LONGEST_VALUE)) {
                if (narrow_wide_bytes > 1)
                    e.octet_length = narrow_wide_bytes * static_cast<int64_t>(e.column_size);
                else if (utf16_transcoder)
                    e.octet_length = 3 * static_cast<int64_t>(e.column_size);
                else if (!keep_driver_octets)
                    e.octet_length = static_cast<int64_t>(e.column_size);
            }
        } else if (is_datetime(described)) {
            if (string_dates) {
                e.sql_type = VARCHAR;
                // The column's own size where it is the larger: every
                // fraction digit it holds arrives (MariaDB's datetime(6) is 26).
                const int64_t by_type = timestamp_size > 0 ? timestamp_size + 6 : 30;
                const int64_t own = static_cast<int64_t>(e.column_size);
                e.octet_length = own > by_type ? own : by_type;
            } else if (described == TYPE_TIMESTAMP) {
                e.octet_length = TIMESTAMP_STRUCT_BYTES;
            } else if (described == TIME2) {
                e.octet_length = TIME2_STRUCT_BYTES;
            }
        } else if (described == GUID && guid_as_text) {
            e.column_size = GUID_TEXT;
            e.octet_length = GUID_TEXT;
            e.param_length = GUID_TEXT;
        }
        if (e.octet_length > LONGEST_VALUE) e.octet_length = LONGEST_VALUE;
    }
    if (list->count > 0 && c.read() && (c.read()->flags & READ_HIDDEN_LAST)) {
        col_desc& last = list->entries[list->count - 1];
        if (last.sql_type == BIGINT) {
            last.sql_type = VARCHAR;
            last.column_size = 20;
            last.octet_length = 20;
        }
    }
}
