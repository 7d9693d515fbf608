// One fetched value into the host row: NULL as the missing value or
// blanks, dates and times as host doubles, characters transcoded, cut at
// whole characters, blank-padded and terminated. Shared by the single-row
// and the block read.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

// Before the host services, which name the string service's record.
#include "host/host_strings.h"
#include "engine/core/settings_call.h"
#include "engine/query/dates_outside.h"
#include "engine/query/number_fetch.h"
#include "engine/query/read_columns.h"
#include "engine/query/time_fetch.h"
#include "engine/text/datetime_memo.h"
#include "engine/text/text_datetime.h"

inline constexpr int32_t DBU_TRANSCODE_FAILED = static_cast<int32_t>(0x801278E5u);
// A fetched TIME that is no time of day: the read stops, naming the value
// and the column.
inline constexpr int32_t DBU_TIME_OUTSIDE = static_cast<int32_t>(0x801278E6u);

struct value_delivery {
    settings_call& call;
    engine_ctx* engine;
    bool guid_braces;             // PRESERVE_GUID=NO
    bool guid_lower;              // a driver that writes a GUID's text in upper case
    host_string_service* chars;   // the session's character service; null in single-byte sessions
    eng_transcode_value_fn transcode;

    explicit value_delivery(settings_call& c);
};

// Where one value comes from and goes to.
struct value_places {
    char* value;          // the host value
    const char* fetched;  // where ODBC wrote it: the host value, a row buffer or a row of the array
    char* text;           // kind 6: where its characters lie
};

// A number fetched as text (not NULL): its double, or the missing value
// counted as no number, or as no finite one.
inline void deliver_number_text(table_column* column, const char* fetched, int64_t indicator, char* value) {
    double v = 0;
    switch (number_from_fetched_text(fetched, indicator, &v)) {
    case number_text::value:
        put_double(value, v);
        return;
    case number_text::not_finite:
        put_missing(value);
        note_number_not_finite(column);
        return;
    default:
        put_missing(value);
        column->invalid_value = 1;
        note_no_value(column, no_value::number);
        return;
    }
}

// A number: already a double in place, copied there, made from the fetched
// BIT or BIGINT, or read from its text; NULL is the missing value. Inline,
// as most columns of most rows are numbers.
inline void deliver_number(table_column* column, const column_record* record, int64_t indicator, const char* fetched,
                           char* value) {
    if (indicator == INDICATOR_NULL) {
        put_missing(value);
        return;
    }
    const number_fetch f = number_fetch_of(record->desc);
    if (f == number_fetch::as_text) {
        deliver_number_text(column, fetched, indicator, value);
        return;
    }
    number_to_double(f, fetched, value);
    note_if_not_finite(column, value);
}
inline void deliver_number(const read_column& col, int64_t indicator, const value_places& at) {
    deliver_number(col.column, col.record, indicator, at.fetched, at.value);
}

// The read's failure for a fetched TIME text that is no time of day: the
// text and the column's name as the two substitution texts.
int32_t time_outside(const column_record* record, const char* fetched);

// A date, time or datetime text that is no such value: missing, marked and
// counted by the column's type.
void deliver_no_datetime(table_column* column, const column_record* record, char* value);

// A GUID's hex letters in lower case, as its server writes them.
inline void guid_in_lower_case(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= 'A' && text[i] <= 'F') text[i] = static_cast<char>(text[i] + ('a' - 'A'));
}

// A GUID of a block: its 36 characters, in braces on a connection with
// PRESERVE_GUID=NO; a NULL is blanks. Nothing past the host value is
// written, no terminator; a host value wider than the GUID (a driver that
// describes it longer) has blanks after it rather than the row's bytes.
// `copy`: the characters are copied from the row of the array first.
inline void deliver_block_guid(char* value, const char* fetched, int64_t indicator, bool copy, bool braces,
                               bool lower, int64_t value_length) {
    constexpr size_t characters_of_guid = 36, braced = 38;
    const auto place = static_cast<size_t>(std::max<int64_t>(value_length, 0));
    if (indicator == INDICATOR_NULL) {
        std::memset(value, ' ', place);
        return;
    }
    const size_t characters = std::min(place, characters_of_guid);
    if (copy) std::memcpy(value, fetched, std::min(static_cast<size_t>(std::max<int64_t>(indicator, 0)), characters));
    if (lower) guid_in_lower_case(value, characters);
    size_t end = characters;
    if (braces && place >= braced) {
        std::memmove(value + 1, value, characters_of_guid);
        value[0] = '{';
        value[characters_of_guid + 1] = '}';
        end = braced;
    }
    if (place > end) std::memset(value + end, ' ', place - end);
}

// The character steps' result for a fixed-length value that needs neither
// transcoding nor cutting (single-byte text or binary, its length within
// the host value, or NULL): blank-padded and terminated in place. False
// when the value needs the full steps of deliver_value.
inline bool deliver_fitting_text(int64_t limit, int64_t indicator, char* value) {
    if (indicator == INDICATOR_NULL) indicator = 0;
    else if (indicator < 0 || indicator > limit) return false;
    std::memset(value + indicator, ' ', static_cast<size_t>(limit - indicator));
    value[limit] = 0;
    return true;
}
inline bool deliver_fitting_text(const read_column& col, int64_t indicator, char* value) {
    return deliver_fitting_text(value_limit(col), indicator, value);
}
// Whether a fetched text of a column whose driver hands BLOBs over as
// their literal text may be one (it begins X'): only such a text needs the
// full steps on that account.
inline bool may_be_blob_literal(const char* text, int64_t indicator) {
    return indicator >= 3 && text[0] == 'X' && text[1] == '\'';
}

// The date service's value of a fetched date, time or timestamp of the
// column (its structure, or its text: a TIME always, a date or timestamp
// where the driver's structures cannot be trusted), for a host column of
// format class `kind`: 0, 1 when the service refused it (or the text is no
// date the host can hold), FETCHED_NO_TIME_OF_DAY for a TIME text that is
// no time of day, or FETCHED_AMBIGUOUS. A memo of the column's last day spares the service for
// a day met again.
// Inline: a read makes it for every date it delivers.
template <typename T>
T fetched_struct(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline constexpr int32_t FETCHED_NO_TIME_OF_DAY = 2;
// Delivered, and one the driver also writes for 'infinity' (note_date_ambiguous).
inline constexpr int32_t FETCHED_AMBIGUOUS = 3;
// A text that is no value of the column's kind, of a column that may hold
// any value (datetime_fetch::text_of_any_value): missing, counted as such.
inline constexpr int32_t FETCHED_NO_VALUE = 4;
// A date text's answer: 1 for a date outside what the host holds, or
// FETCHED_NO_VALUE where the column may hold any value and the text is no
// date at all.
inline int32_t date_text_refused(const column_record* r, date_text read) {
    return read == date_text::no_date && fetched_of_any_value(r->fetch_form) ? FETCHED_NO_VALUE : 1;
}
// Delivered, its fraction rounded to the microsecond (note_fraction_rounded).
inline constexpr int32_t FETCHED_ROUNDED = 5;
[[gnu::always_inline]] inline int32_t fetched_datetime(const column_record* r, const char* fetched, int32_t kind,
                                                       double* out, dt_day_memo* memo = nullptr) {
    bool rounded = false;
    switch (r->sql_type) {
    case SQLT_DATE: {
        if (fetched_as_text(r->fetch_form)) {
            odbc_timestamp ts;
            const date_text read =
                column_date_text_read(r->fetch_form, true, fetched, time_text_length(fetched), &ts, &rounded);
            if (read != date_text::date) return date_text_refused(r, read);
            const odbc_date d{ts.year, ts.month, ts.day};
            return dt_from_odbc_date(&d, out, kind, memo);
        }
        const auto s = fetched_struct<odbc_date>(fetched);
        return dt_from_odbc_date(&s, out, kind, memo);
    }
    case SQLT_TIME:
        switch (column_time_text_read(r->fetch_form, fetched, time_text_length(fetched), out, &rounded)) {
        case time_text::time: return kind == DT_TIME ? (rounded ? FETCHED_ROUNDED : 0) : 1;
        case time_text::no_time: return fetched_of_any_value(r->fetch_form) ? FETCHED_NO_VALUE : FETCHED_NO_TIME_OF_DAY;
        default: return FETCHED_NO_TIME_OF_DAY;
        }
    case SQLT_SS_TIME2: {
        const auto s = fetched_struct<odbc_time2>(fetched);
        return dt_from_odbc_time(&s, out, kind, DT_FRACTION_TIME2);
    }
    default: {
        if (fetched_as_text(r->fetch_form)) {
            odbc_timestamp ts;
            const date_text read =
                column_date_text_read(r->fetch_form, false, fetched, time_text_length(fetched), &ts, &rounded);
            if (read != date_text::date) return date_text_refused(r, read);
            const int32_t rc = dt_from_odbc_timestamp(&ts, out, kind, memo);
            if (rc != 0) return rc;
            return ambiguous_last_second(r->fetch_form, ts) ? FETCHED_AMBIGUOUS : rounded ? FETCHED_ROUNDED : 0;
        }
        const auto s = fetched_struct<odbc_timestamp>(fetched);
        return dt_from_odbc_timestamp(&s, out, kind, memo);
    }
    }
}

// A date, time or timestamp fetched at `fetched` (not unwritten): the host
// double of the date service, the missing value for NULL, and the missing
// value with the invalid mark for a value the service refuses; `memo`, the
// column's day memo, or null. Needs no character service. 0, or
// DBU_TIME_OUTSIDE (from time_outside) for a TIME that is no time of day.
[[gnu::always_inline]] inline int32_t deliver_datetime(table_column* column, const column_record* record,
                                                       int64_t indicator, const char* fetched, char* value,
                                                       dt_day_memo* memo) {
    double v = 0;
    int32_t rc = 0;
    if (indicator == INDICATOR_NULL) {
        put_missing(value);
    } else if ((rc = fetched_datetime(record, fetched, column->format_class, &v, memo)) == FETCHED_AMBIGUOUS) {
        put_double(value, v);
        note_date_ambiguous(column);
    } else if (rc == FETCHED_ROUNDED) {
        put_double(value, v);
        note_fraction_rounded(column);
    } else if (rc == FETCHED_NO_VALUE) {
        deliver_no_datetime(column, record, value);
    } else if (rc != 0) {
        put_missing(value);
        if (rc == FETCHED_NO_TIME_OF_DAY) return time_outside(record, fetched);
        column->invalid_value = 1;
        note_date_outside(column);
    } else {
        put_double(value, v);
    }
    return 0;
}
// The same without a memo, out of line: for the reads that have no plan.
int32_t deliver_datetime(const read_column& col, int64_t indicator, const value_places& at);

// 0, DBU_TRANSCODE_FAILED, or a status of DRAVELLO's transcoding.
int32_t deliver_value(value_delivery& d, const read_column& col, int64_t indicator, const value_places& at);
