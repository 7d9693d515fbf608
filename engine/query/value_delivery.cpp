#include "engine/query/value_delivery.h"

#include <algorithm>
#include <cstring>

#include "engine/core/driver_facts.h"
#include "engine/query/binary_text.h"
#include "engine/query/dates_outside.h"
#include "engine/query/cut_values.h"
#include "engine/query/fetch_marks.h"
#include "engine/text/text_datetime.h"
#include "host/host_strings.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

// The character service's answer for a text that ends inside a character.
constexpr int32_t NLS_PARTIAL_CHAR = static_cast<int32_t>(0x803FE82Cu);

int32_t transcode_failed(const value_delivery& d) {
    if (host_trace_on(d.call.hv, TRACE_ODBC_CALLS))
        host_call<svc::trace_printf>(d.call.hv, "%s", "****ERROR***** Failed to transcode data");
    return DBU_TRANSCODE_FAILED;
}

struct measured {
    int32_t rc;
    int64_t characters;
    int64_t bytes;
};

measured measure(const value_delivery& d, const char* text, int64_t bytes) {
    measured m{0, 0, 0};
    m.rc = d.chars->ops->measure(d.chars, text, bytes, &m.characters, &m.bytes, 0);
    return m;
}

int64_t prefix_bytes(const value_delivery& d, const char* text, int64_t bytes, int64_t characters) {
    int64_t n = bytes;
    if (d.chars->ops->prefix_length(d.chars, text, bytes, characters, &n, 0) != 0 && n > bytes) n = bytes;
    return n;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A text of a BLOB's literal form as its driver writes it, X'...' with
// upper-case hex digits of whole bytes, decoded in place: the length of its
// bytes, or -1 for any other text. A literal cut to the buffer (`limit`
// bytes of an `indicator` longer) gives the bytes of its whole digit pairs
// and sets *cut.
int64_t blob_literal_bytes(char* text, int64_t indicator, int64_t limit, bool* cut) {
    if (indicator < 3 || limit < 3 || text[0] != 'X' || text[1] != '\'') return -1;
    const bool whole = indicator <= limit;
    const int64_t end = whole ? indicator - 1 : limit;  // past the last digit
    if (whole && (text[end] != '\'' || (end - 2) % 2 != 0)) return -1;
    for (int64_t i = 2; i < end; ++i)
        if (hex_digit(text[i]) < 0) return -1;
    const int64_t bytes = (end - 2) / 2;
    for (int64_t k = 0; k < bytes; ++k)
        text[k] = static_cast<char>(hex_digit(text[2 + 2 * k]) << 4 | hex_digit(text[3 + 2 * k]));
    if (!whole) *cut = true;
    return bytes;
}

// The cut is counted under the open, by the column's place in its table.
void count_cut(const value_delivery& d, const table_column* t) {
    const stmt_ctx* ctx = d.call.ctx;
    const table_desc* table = ctx ? ctx->table : nullptr;
    if (!table || !table->columns) return;
    const auto index = t - table->columns;
    if (index >= 0 && index < table->described_count) cut_values_count(ctx, static_cast<int32_t>(index));
}

int32_t deliver_characters(value_delivery& d, const read_column& col, int64_t indicator, const value_places& at) {
    table_column* t = col.column;
    const column_record* r = col.record;
    const int16_t type = r->sql_type;
    const bool varying = t->host_kind == HOST_KIND_VARYING;
    const bool wide = wide_binding(d.engine) && sqlt_wide(type);
    int64_t limit = value_limit(col);
    char* text = varying ? at.text : at.value;

    // A driver that cannot say how long the value is filled the whole
    // buffer: take that, marked as cut, before the length is used at all.
    const bool no_total = indicator == INDICATOR_NO_TOTAL;
    if (no_total) indicator = wide ? 2 * limit : limit;
    const bool null = indicator == INDICATOR_NULL;
    if (indicator < 0 && !null) indicator = 0;

    if (varying) {
        put_varying(at.value, text, null ? -1 : 0);
        if (null || !text) return 0;
    }
    // A length past the buffer is the driver's cut, whatever the transcoding
    // below makes of the part it wrote.
    bool cut = !null && indicator > (wide ? 2 * limit : limit);
    // A BLOB the driver handed over as its literal's text: its bytes, which
    // are no text of any encoding to transcode or cut at a character.
    bool bytes = false;
    if (!null && r->blob_literals && !wide) {
        const int64_t n = blob_literal_bytes(text, indicator, limit, &cut);
        if (n >= 0) {
            note_blob_literal(t);
            indicator = n;
            bytes = true;
        }
    }
    if (!null && type == SQLT_GUID && d.guid_lower)
        guid_in_lower_case(text, static_cast<size_t>(std::min<int64_t>(indicator, limit)));
    if (!null && type == SQLT_GUID && d.guid_braces) {
        std::memmove(text + 1, text, 36);
        text[0] = '{';
        text[37] = '}';
        indicator = limit = 38;
    }
    if (!null && !bytes && d.engine && d.engine->tc_data_to_session && sqlt_narrow_char(type) && d.transcode) {
        const int64_t n = std::min(indicator, limit);
        if (n > 0) {
            int32_t length = 0;
            const int32_t rc = d.transcode(d.call.ctx, t, 0, d.engine->tc_data_to_session, text,
                                           static_cast<int32_t>(n), text, static_cast<int32_t>(limit), &length);
            if (rc != 0 && rc != TC_TOOSMALL) return rc;
            if (rc == TC_TOOSMALL) cut = true;
            indicator = length;
        }
    }
    if (!null && wide && d.transcode) {
        const int64_t n = std::min(indicator, 2 * limit);
        int32_t length = 0;
        const int32_t rc = d.transcode(d.call.ctx, t, 0, d.engine->tc_utf16_to_session, at.fetched,
                                       static_cast<int32_t>(n), text, static_cast<int32_t>(limit), &length);
        if (rc != 0 && rc != TC_TOOSMALL) return transcode_failed(d);
        if (rc == TC_TOOSMALL) cut = true;
        indicator = length;
    }
    if (indicator > limit) cut = true;
    indicator = std::min(indicator, limit);

    if (!null) {
        if (varying) put_varying_length(at.value, static_cast<int32_t>(indicator));
        else std::memset(text + indicator, ' ', static_cast<size_t>(limit - indicator));
    } else {
        std::memset(text, ' ', static_cast<size_t>(limit));
    }

    // Only whole characters stay of a value that was cut.
    if (no_total || cut) {
        t->invalid_value = 1;
        count_cut(d, t);
        if (varying) put_varying_length(at.value, static_cast<int32_t>(limit));
        if (bytes) {
            // Whole bytes: nothing to cut back.
            if (!varying) std::memset(text + indicator, ' ', static_cast<size_t>(limit - indicator));
            else put_varying_length(at.value, static_cast<int32_t>(indicator));
        } else if (d.chars && sqlt_character(type)) {
            const measured m = measure(d, text, limit);
            if (m.rc != 0 && m.rc != NLS_PARTIAL_CHAR) return transcode_failed(d);
            if (!varying) {
                std::memset(text + m.bytes, ' ', static_cast<size_t>(limit - m.bytes));
            } else {
                int64_t keep = m.bytes;
                if (t->char_limit > 0 && m.characters > t->char_limit) keep = prefix_bytes(d, text, limit, t->char_limit);
                put_varying_length(at.value, static_cast<int32_t>(keep));
            }
        } else if (sqlt_character(type) && host_session_utf8(d.call.hv)) {
            // A UTF-8 session without the character service: the cut is
            // still made at a whole character.
            const int64_t whole = cut_values_whole_utf8(text, limit);
            if (!varying) std::memset(text + whole, ' ', static_cast<size_t>(limit - whole));
            else put_varying_length(at.value, static_cast<int32_t>(whole));
        }
    }
    if (!varying) {
        text[limit] = 0;
        return 0;
    }
    // A varying value may hold more characters than the column allows
    // although its bytes fit.
    const bool counted = type == SQLT_WLONGVARCHAR || type == SQLT_LONGVARCHAR ||
                         ((type == SQLT_CHAR || type == SQLT_VARCHAR || type == SQLT_WCHAR || type == SQLT_WVARCHAR) &&
                          r->declared_sql_type != 0);
    if (!null && !bytes && !no_total && !cut && d.chars && counted && t->char_limit > 0 && indicator > t->char_limit) {
        const measured m = measure(d, text, indicator);
        if (m.rc == NLS_PARTIAL_CHAR) t->invalid_value = 1;
        else if (m.rc != 0) return transcode_failed(d);
        if (m.characters > t->char_limit) {
            put_varying_length(at.value, static_cast<int32_t>(prefix_bytes(d, text, indicator, t->char_limit)));
            t->invalid_value = 1;
            count_cut(d, t);
        }
    }
    return 0;
}

// A binary value fetched as its driver's text, as its bytes (binary_text.h),
// blank-padded over the host value and terminated; a cut is counted.
int32_t deliver_binary_text(value_delivery& d, const read_column& col, int64_t indicator, const value_places& at) {
    const int64_t limit = value_limit(col);
    int64_t n = 0;
    bool cut = false;
    if (indicator != INDICATOR_NULL)
        n = binary_from_text(at.fetched, indicator, fetch_area_bytes(col.record), at.value, limit, &cut);
    std::memset(at.value + n, ' ', static_cast<size_t>(limit - n));
    at.value[limit] = 0;
    if (cut) {
        col.column->invalid_value = 1;
        count_cut(d, col.column);
    }
    return 0;
}

// A value the driver did not write: nothing of it, marked and counted as cut.
int32_t deliver_unwritten(value_delivery& d, const read_column& col, const value_places& at) {
    table_column* t = col.column;
    if (sqlt_numeric(col.record->sql_type) || sqlt_datetime(col.record->sql_type)) {
        put_missing(at.value);
    } else if (t->host_kind == HOST_KIND_VARYING) {
        put_varying(at.value, at.text, 0);
    } else {
        const int64_t limit = value_limit(col);
        std::memset(at.value, ' ', static_cast<size_t>(limit));
        at.value[limit] = 0;
    }
    t->invalid_value = 1;
    count_cut(d, t);
    return 0;
}

}  // namespace

value_delivery::value_delivery(settings_call& c)
    : call(c),
      engine(engine_of(c.ctx)),
      guid_braces(c.record && (c.record->flags & CONN_PRESERVE_GUID_NO)),
      guid_lower(driver_has(c.info, driver_fact::writes_guid_text_in_upper_case)),
      chars(nullptr),
      transcode(c.conn->vector->op<eng_transcode_value_fn>(SLOT_ENG_TRANSCODE_VALUE)) {
    if (engine && engine->session_char_width > 1) chars = host_call<svc::string_service>(c.hv);
}

int32_t deliver_value(value_delivery& d, const read_column& col, int64_t indicator, const value_places& at) {
    if (!at.value) return 0;
    if (indicator == INDICATOR_UNWRITTEN) return deliver_unwritten(d, col, at);
    if (col.record->binary_as_text) return deliver_binary_text(d, col, indicator, at);
    const int16_t type = col.record->sql_type;
    if (sqlt_numeric(type)) {
        deliver_number(col, indicator, at);
        return 0;
    }
    if (sqlt_datetime(type)) {
        return deliver_datetime(col, indicator, at);
    }
    return deliver_characters(d, col, indicator, at);
}

int32_t deliver_datetime(const read_column& col, int64_t indicator, const value_places& at) {
    return deliver_datetime(col.column, col.record, indicator, at.fetched, at.value, nullptr);
}

void deliver_no_datetime(table_column* column, const column_record* record, char* value) {
    put_missing(value);
    column->invalid_value = 1;
    const int16_t type = record->sql_type;
    note_no_value(column, type == SQLT_DATE ? no_value::date : type == SQLT_TIME ? no_value::time : no_value::datetime);
}

int32_t time_outside(const column_record* record, const char* fetched) {
    const host_vector* hv = module_host();
    const size_t n = time_text_length(fetched);
    char text[TIME_TEXT_BYTES + 1];
    std::memcpy(text, fetched, n);
    text[n] = 0;
    const counted_text& name = record->name;
    char column[258] = {};
    const size_t length = name.text ? std::min<size_t>(static_cast<size_t>(std::max(name.length, 0)), 257) : 0;
    if (length) std::memcpy(column, name.text, length);
    if (hv) host_call<svc::set_msg_params>(hv, 2, text, static_cast<int32_t>(n + 1), column,
                                           static_cast<int32_t>(length + 1));
    return DBU_TIME_OUTSIDE;
}
